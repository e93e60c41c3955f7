/*
 * Serves one page call. invoke finds the command by name, then either parses the JSON payload into
 * an argument object or marks the call as a bytes payload. It passes a CallContext to the handler
 * that Dispatcher::add built. The take functions pull each argument by key from that context and
 * return the value or a complete rejection text, which the handler turns into a Rejected answer.
 * InvokeAnswer::json later quotes rejection text and expands byte results.
 */
#include "app/dispatcher.hpp"

#include <optional>

namespace lyrnox::app {

std::string InvokeAnswer::json() const {
    // Rejected and NotFound hold raw text, so it is quoted here into a JSON string.
    if (status != Status::Ok)
        return json_string(text);
    if (!bytes)
        return text;
    // A byte result becomes an array of integers for a carrier that cannot pass the bytes raw.
    std::string out;
    JsonWriter writer(out);
    writer.bytes(*bytes);
    return out;
}

namespace detail {

// Every argument rejection starts this way. For example, key "cols" on terminal_resize gives
// "invalid args `cols` for command `terminal_resize`: " and then the reason.
std::string invalid_args(const CallContext& call, std::string_view key, std::string_view reason) {
    std::string text = "invalid args `";
    text += key;
    text += "` for command `";
    text += call.command;
    text += "`: ";
    text += reason;
    return text;
}

std::string state_not_managed(const CallContext& call) {
    return "state not managed for command `" + std::string(call.command) +
           "`; it must be managed before the command is used";
}

InvokeAnswer rejection(std::string text) {
    InvokeAnswer answer;
    answer.status = InvokeAnswer::Status::Rejected;
    answer.text = std::move(text);
    return answer;
}

namespace {

std::string missing_key(const CallContext& call, std::string_view key) {
    return invalid_args(
        call, key,
        "command " + std::string(call.command) + " missing required key " + std::string(key));
}

std::string bytes_payload(const CallContext& call, std::string_view key) {
    return invalid_args(call, key,
                        "command " + std::string(call.command) + " expected a value for key " +
                            std::string(key) + " but the IPC call used a bytes payload");
}

std::string invalid_type(const CallContext& call, std::string_view key, const nlohmann::json& value,
                         std::string_view what) {
    return invalid_args(
        call, key,
        "invalid type: " + describe_json_value(value) + ", expected " + std::string(what));
}

// An unsigned integer argument of at most `max`.
std::expected<std::uint64_t, std::string> take_unsigned(const CallContext& call,
                                                        std::string_view key, std::uint64_t max,
                                                        std::string_view what) {
    const nlohmann::json* found = TRY(take_value(call, key));
    auto number = unsigned_value(*found, max, what);
    if (!number)
        return std::unexpected(invalid_args(call, key, number.error()));
    return *number;
}

}  // namespace

std::expected<const nlohmann::json*, std::string> take_value(const CallContext& call,
                                                             std::string_view key) {
    // A bytes payload has no keys, so every keyed argument fails with a text naming the payload
    // kind instead of a missing key.
    if (call.bytes_payload)
        return std::unexpected(bytes_payload(call, key));
    // A payload that parsed to something other than an object counts as having no keys at all.
    if (call.args == nullptr || !call.args->is_object())
        return std::unexpected(missing_key(call, key));
    auto found = call.args->find(key);
    if (found == call.args->end())
        return std::unexpected(missing_key(call, key));
    return &*found;
}

std::expected<std::string, std::string> take(const CallContext& call, const arg::Text& kind) {
    const nlohmann::json* found = TRY(take_value(call, kind.key));
    if (!found->is_string())
        return std::unexpected(invalid_type(call, kind.key, *found, "a string"));
    return found->get<std::string>();
}

std::expected<std::string, std::string> take(const CallContext& call, const arg::Path& kind) {
    // A path is read exactly like text. The NUL check comes afterwards in refuse_path, which the
    // handler from add calls.
    return take(call, arg::Text{kind.key});
}

std::optional<InvokeAnswer> refuse_path(const arg::Path& kind, std::string_view path) {
    if (path.find('\0') == std::string_view::npos)
        return std::nullopt;
    if (kind.answers_false)
        return answer_of(false);
    constexpr std::string_view reason = "the path contains a NUL character";
    if (kind.failure.empty())
        return rejection(std::string(reason));
    // Only the first "{}" is replaced. For example, "Failed to read {}" with path p becomes
    // "Failed to read p: the path contains a NUL character".
    std::string text(kind.failure);
    if (const auto at = text.find("{}"); at != std::string::npos)
        text.replace(at, 2, path);
    text += ": ";
    text += reason;
    return rejection(std::move(text));
}

std::expected<std::optional<std::string>, std::string> take(const CallContext& call,
                                                            const arg::OptionalText& kind) {
    if (call.bytes_payload)
        return std::unexpected(bytes_payload(call, kind.key));
    // Unlike the required kinds, a missing args object, a missing key or JSON null all give an
    // empty optional, but a bytes payload is still rejected.
    if (call.args == nullptr || !call.args->is_object())
        return std::optional<std::string>();
    auto found = call.args->find(kind.key);
    if (found == call.args->end() || found->is_null())
        return std::optional<std::string>();
    if (!found->is_string())
        return std::unexpected(invalid_type(call, kind.key, *found, "a string"));
    return std::optional<std::string>(found->get<std::string>());
}

std::expected<std::uint64_t, std::string> take(const CallContext& call, const arg::U64& kind) {
    return take_unsigned(call, kind.key, UINT64_MAX, "u64");
}

std::expected<std::uint64_t, std::string> take(const CallContext& call, const arg::Usize& kind) {
    return take_unsigned(call, kind.key, SIZE_MAX, "usize");
}

std::expected<std::uint16_t, std::string> take(const CallContext& call, const arg::U16& kind) {
    // take_unsigned has already refused values above 65535, so the cast keeps every accepted value
    // unchanged.
    return static_cast<std::uint16_t>(TRY(take_unsigned(call, kind.key, UINT16_MAX, "u16")));
}

std::expected<Channel, std::string> take(const CallContext& call, const arg::ChannelRef& kind) {
    const nlohmann::json* found = TRY(take_value(call, kind.key));
    if (!found->is_string())
        return std::unexpected(invalid_type(call, kind.key, *found, "a string"));
    const auto& text = found->get_ref<const std::string&>();
    auto id = parse_channel_reference(text);
    if (!id) {
        // This text lacks the "invalid args" opening that the other argument failures carry.
        return std::unexpected("invalid channel value `" + text +
                               "`, expected a string in the `__CHANNEL__:ID` format");
    }
    // The Channel copies the dispatcher's current sink pointer, so a later set_channel_sink leaves
    // existing channels on the old sink. With no sink set, its sends do nothing.
    return Channel(*id, *call.sink);
}

void write_answer(JsonWriter& out, const std::string& value) {
    out.string(value);
}
void write_answer(JsonWriter& out, bool value) {
    out.boolean(value);
}
void write_answer(JsonWriter& out, std::uint64_t value) {
    out.number(value);
}
void write_answer(JsonWriter& out, const std::vector<std::string>& values) {
    out.begin_array();
    for (const auto& value : values)
        out.string(value);
    out.end_array();
}

}  // namespace detail

Dispatcher::Dispatcher(std::shared_ptr<ChannelSink> sink) : sink_(std::move(sink)) {}

// Names are appended unchecked; find returns the first match, so a repeated name keeps the earlier
// handler.
void Dispatcher::add_entry(std::string_view name, Handler handler) {
    entries_.push_back(Entry{std::string(name), std::move(handler)});
}

const Dispatcher::Entry* Dispatcher::find(std::string_view name) const {
    // Compare lengths first: most names are told apart without touching their bytes.
    for (const Entry& entry : entries_) {
        if (entry.name.size() == name.size() && entry.name == name)
            return &entry;
    }
    return nullptr;
}

bool Dispatcher::has(std::string_view name) const {
    return find(name) != nullptr;
}

// The views point into the entries' own strings and stay valid only until a later add changes the
// table.
std::vector<std::string_view> Dispatcher::names() const {
    std::vector<std::string_view> names;
    for (const Entry& entry : entries_)
        names.push_back(entry.name);
    return names;
}

InvokeAnswer Dispatcher::invoke(const InvokeRequest& request) const {
    const Entry* entry = find(request.command);
    if (entry == nullptr) {
        InvokeAnswer answer;
        answer.status = InvokeAnswer::Status::NotFound;
        answer.text = "Command " + std::string(request.command) + " not found";
        return answer;
    }
    // args starts null and bytes_payload false; exactly one of them is set below, depending on the
    // payload kind.
    detail::CallContext call{request.command, nullptr, false, &managed_, &sink_};
    nlohmann::json args;
    if (const auto* text = std::get_if<std::string_view>(&request.payload)) {
        // args lives in this frame until the handler returns, since take_value hands out pointers
        // into it.
        args = parse_arguments(*text);
        call.args = &args;
    } else {
        call.bytes_payload = true;
    }
    return entry->handler(call);
}

}  // namespace lyrnox::app
