#pragma once

// The one way a step of ours fails: an `Error` holding either the system's error number
// (with the step it happened in) or a text, carried in `Result<T>`; `TRY` passes a failure
// on to the caller.
//
//   base::Result<std::string> read_settings(const std::string& path) {
//       UniqueFd fd = TRY(open_for_reading(path));   // returns the error if it failed
//       ...
//   }
//
// Where a command answers, `message()` is the text that goes into its message.

#include <cerrno>
#include <expected>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace lyrnox::base {

// The system's text for an error number: "<message> (os error <n>)",
// e.g. "No such file or directory (os error 2)".
std::string os_error_text(int error_number);

// The same for the calling thread's current errno.
std::string last_os_error_text();

// The same for an error code from the standard library (filesystem, streams).
std::string os_error_text(const std::error_code& error);

class Error {
  public:
    // A failure described by a text.
    Error(std::string text) : text_(std::move(text)) {}  // NOLINT: implicit on purpose
    Error(const char* text) : text_(text) {}             // NOLINT: implicit on purpose

    // A failure of the system: its error number, and optionally the step that failed
    // ("open", "read <path>"), which `message()` puts before the system's text.
    static Error from_errno(int error_number, std::string context = {});
    // The same for the calling thread's current errno.
    static Error last_os_error(std::string context = {});

    // The system's error number, 0 when the failure is a text.
    int os_error() const { return os_error_; }
    bool is_os_error() const { return os_error_ != 0; }

    // "<context>: <message> (os error <n>)", "<message> (os error <n>)" without a
    // context, or the text.
    std::string message() const;

    // The same failure with `context` before what it says (joined by ": ").
    Error with_context(std::string_view context) const&;
    Error with_context(std::string_view context) &&;

    friend bool operator==(const Error&, const Error&) = default;

  private:
    Error() = default;
    int os_error_ = 0;
    std::string text_;  // the text, or the context of a system error
};

template <typename T>
using Result = std::expected<T, Error>;

// Ends the process at once with exit code 101, without running any destructor or handler:
// for a failure at start-up that leaves nothing sound to unwind. The reason goes to
// standard error first.
[[noreturn]] void fatal_exit(std::string_view reason);

namespace detail {

// Turns the error of a failed result into the error type of the function that returns it.
template <typename E>
auto unexpected_from(E&& error) {
    return std::unexpected(std::forward<E>(error));
}

}  // namespace detail

}  // namespace lyrnox::base

// Evaluates an expression giving a std::expected; on failure, returns its error from the
// enclosing function (converted to that function's error type), else gives its value.
// The GNU statement expression keeps the value an expression, as in `auto x = TRY(f());`.
#define TRY(...)                                                                            \
    __extension__({                                                                         \
        auto&& try_result_ = (__VA_ARGS__);                                                 \
        if (!try_result_)                                                                   \
            return ::lyrnox::base::detail::unexpected_from(std::move(try_result_).error()); \
        std::move(try_result_).value();                                                     \
    })
