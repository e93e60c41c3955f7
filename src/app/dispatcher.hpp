#pragma once

// The command table and invoke_handler: matches a command name, takes its arguments out of
// the JSON object by key in the table's order, checks their kinds, calls the body and turns
// its result into the JSON answer or the rejection text.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/arguments.hpp"
#include "app/channel.hpp"
#include "app/json_writer.hpp"
#include "app/managed_objects.hpp"
#include "base/error.hpp"

namespace lyrnox::app {

// The body's result for a command that answers nothing (JSON null).
using Nothing = std::monostate;

// One call from the page.
struct InvokeRequest {
    std::string_view command;
    // The arguments: JSON text (normally an object) or a raw byte payload.
    std::variant<std::string_view, std::span<const std::uint8_t>> payload = std::string_view("{}");
};

struct InvokeAnswer {
    enum class Status { Ok, Rejected, NotFound };
    Status status = Status::Ok;
    // Ok: the JSON answer (empty when `bytes` holds the result).
    // Rejected and NotFound: the rejection text itself (not JSON-quoted).
    std::string text;
    // Ok with a byte-vector result: the bytes, for a carrier that can pass them raw.
    std::optional<std::vector<std::uint8_t>> bytes;

    bool ok() const { return status == Status::Ok; }
    // The JSON answer on success (a byte vector as an array of integers); the rejection
    // value, a JSON string of the text, otherwise.
    std::string json() const;
};

// How a result type is written as a JSON answer. Specialise for records:
//   template <> struct JsonAnswer<documents::TextSegment> {
//       static void write(JsonWriter& out, const documents::TextSegment& value);
//   };
template <class T>
struct JsonAnswer;

// Argument kinds, each bound to one JSON key.
namespace arg {
struct Text {
    std::string_view key;
};
struct OptionalText {
    std::string_view key;
};
// A path, taken as a Text. A path holding a NUL character names no file (the system would
// see only the part before it), so no command body sees one: a command with `answers_false`
// answers false, every other one fails with its message for a failed operation,
// `failure` with "{}" standing for the path, followed by ": " and the reason (the reason
// alone when `failure` is empty).
struct Path {
    std::string_view key;
    std::string_view failure;
    bool answers_false = false;
};
// The unsigned kinds are named after the type names their rejection texts give ("expected
// u64", "expected usize", "expected u16"), which the page's callers match.
struct U64 {
    std::string_view key;
};
struct Usize {
    std::string_view key;
};
struct U16 {
    std::string_view key;
};
struct ChannelRef {
    std::string_view key;
};
// A record read from the argument's parsed JSON value by `read`, whose error text follows
// the "invalid args" opening unchanged.
template <class T>
struct Record {
    std::string_view key;
    std::expected<T, std::string> (*read)(const nlohmann::json& value);
};
// An object the dispatcher manages; not sent by the page. The body receives T&.
template <class T>
struct Managed {};
}  // namespace arg

namespace detail {

struct CallContext {
    std::string_view command;
    const nlohmann::json* args;  // null when the payload was raw bytes
    bool bytes_payload;
    const ManagedObjects* managed;
    const std::shared_ptr<ChannelSink>* sink;
};

// Each taker answers the value or the complete rejection text.
std::expected<std::string, std::string> take(const CallContext& call, const arg::Text& kind);
std::expected<std::optional<std::string>, std::string> take(const CallContext& call,
                                                            const arg::OptionalText& kind);
std::expected<std::string, std::string> take(const CallContext& call, const arg::Path& kind);
std::expected<std::uint64_t, std::string> take(const CallContext& call, const arg::U64& kind);
std::expected<std::uint64_t, std::string> take(const CallContext& call, const arg::Usize& kind);
std::expected<std::uint16_t, std::string> take(const CallContext& call, const arg::U16& kind);
std::expected<Channel, std::string> take(const CallContext& call, const arg::ChannelRef& kind);
std::expected<const nlohmann::json*, std::string> take_value(const CallContext& call,
                                                             std::string_view key);
std::string invalid_args(const CallContext& call, std::string_view key, std::string_view reason);
std::string state_not_managed(const CallContext& call);

template <class T>
std::expected<T, std::string> take(const CallContext& call, const arg::Record<T>& kind) {
    const nlohmann::json* value = TRY(take_value(call, kind.key));
    auto record = kind.read(*value);
    if (!record)
        return std::unexpected(invalid_args(call, kind.key, record.error()));
    return std::move(*record);
}

template <class T>
std::expected<T*, std::string> take(const CallContext& call, const arg::Managed<T>&) {
    if (T* object = call.managed->try_get<T>())
        return object;
    return std::unexpected(state_not_managed(call));
}

template <class Kind>
using taken_t = typename decltype(take(std::declval<const CallContext&>(),
                                       std::declval<const Kind&>()))::value_type;

template <class V>
decltype(auto) pass(V& value) {
    if constexpr (std::is_pointer_v<V>) {
        return *value;
    } else {
        return std::move(value);
    }
}

template <class T>
struct is_expected : std::false_type {};
template <class T, class E>
struct is_expected<std::expected<T, E>> : std::true_type {};

void write_answer(JsonWriter& out, const std::string& value);
void write_answer(JsonWriter& out, bool value);
void write_answer(JsonWriter& out, std::uint64_t value);
void write_answer(JsonWriter& out, const std::vector<std::string>& value);

template <class T>
void write_answer(JsonWriter& out, const std::vector<T>& values) {
    out.begin_array();
    for (const T& value : values)
        JsonAnswer<T>::write(out, value);
    out.end_array();
}

template <class T>
void write_answer(JsonWriter& out, const T& value) {
    if constexpr (std::is_same_v<T, bool>) {
        out.boolean(value);
    } else if constexpr (std::is_integral_v<T> && std::is_unsigned_v<T>) {
        out.number(value);
    } else {
        JsonAnswer<T>::write(out, value);
    }
}

template <class R>
InvokeAnswer answer_of(R&& result) {
    using T = std::remove_cvref_t<R>;
    InvokeAnswer answer;
    if constexpr (std::is_same_v<T, std::monostate>) {
        answer.text = "null";
    } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
        answer.bytes = std::forward<R>(result);
    } else {
        JsonWriter out(answer.text);
        write_answer(out, result);
    }
    return answer;
}

InvokeAnswer rejection(std::string text);

// The answer for a path that names no file, or nothing when the path is usable.
std::optional<InvokeAnswer> refuse_path(const arg::Path& kind, std::string_view path);

inline std::string error_text(std::string text) {
    return text;
}
inline std::string error_text(const base::Error& error) {
    return error.message();
}

}  // namespace detail

class Dispatcher {
  public:
    explicit Dispatcher(std::shared_ptr<ChannelSink> sink = nullptr);

    // The objects that Managed<T> arguments are taken from.
    ManagedObjects& managed() { return managed_; }
    const ManagedObjects& managed() const { return managed_; }

    // Where Channel arguments send their messages.
    void set_channel_sink(std::shared_ptr<ChannelSink> sink) { sink_ = std::move(sink); }

    // Registers a command. The body takes the arguments' values in order (Managed<T> as T&)
    // and returns its result R, or std::expected<R, std::string> or base::Result<R> when it
    // can fail (the error's text is the rejection; a void R answers null on success).
    // R: std::string, bool, an unsigned integer, Nothing, std::vector<std::uint8_t> (a byte
    // vector), std::vector<std::string>, or a record / std::vector of records with a
    // JsonAnswer specialisation.
    template <class Body, class... Kinds>
    void add(std::string_view name, Body body, Kinds... kinds) {
        add_entry(name, [body = std::move(body), kinds...](const detail::CallContext& call) {
            std::optional<InvokeAnswer> refused;
            [[maybe_unused]] auto take_one = [&](const auto& kind) {
                using Kind = std::remove_cvref_t<decltype(kind)>;
                using V = detail::taken_t<Kind>;
                if (refused)
                    return std::optional<V>();
                auto value = detail::take(call, kind);
                if (!value) {
                    refused = detail::rejection(std::move(value.error()));
                    return std::optional<V>();
                }
                if constexpr (std::is_same_v<Kind, arg::Path>) {
                    refused = detail::refuse_path(kind, *value);
                    if (refused)
                        return std::optional<V>();
                }
                return std::optional<V>(std::move(*value));
            };
            // A braced list is evaluated left to right: the arguments are taken in order
            // and the first failure stops the rest.
            std::tuple<std::optional<detail::taken_t<Kinds>>...> values{take_one(kinds)...};
            if (refused)
                return std::move(*refused);
            auto result =
                std::apply([&](auto&... value) { return body(detail::pass(*value)...); }, values);
            if constexpr (detail::is_expected<decltype(result)>::value) {
                if (!result)
                    return detail::rejection(detail::error_text(std::move(result.error())));
                if constexpr (std::is_void_v<typename decltype(result)::value_type>) {
                    return detail::answer_of(Nothing{});
                } else {
                    return detail::answer_of(std::move(*result));
                }
            } else {
                return detail::answer_of(std::move(result));
            }
        });
    }

    // Serves one call. A name that is not in the table answers NotFound with
    // "Command <name> not found".
    InvokeAnswer invoke(const InvokeRequest& request) const;

    bool has(std::string_view name) const;
    std::vector<std::string_view> names() const;

  private:
    using Handler = std::function<InvokeAnswer(const detail::CallContext&)>;
    struct Entry {
        std::string name;
        Handler handler;
    };
    void add_entry(std::string_view name, Handler handler);
    const Entry* find(std::string_view name) const;

    std::vector<Entry> entries_;
    ManagedObjects managed_;
    std::shared_ptr<ChannelSink> sink_;
};

// The application's command table: every command of the product registered on a dispatcher.
void register_all_commands(Dispatcher& dispatcher);

// The objects the commands need, put where Managed<T> arguments are taken from (the
// terminal manager).
void manage_application_objects(ManagedObjects& objects);

}  // namespace lyrnox::app
