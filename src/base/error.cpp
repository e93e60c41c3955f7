/*
 * Builds the texts of system errors and of Error values. An error number becomes the system's
 * message with the number appended, and an Error puts its context before that, while a text
 * failure is given as it is. fatal_exit prints its reason and ends the process at once.
 */
#include "base/error.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace lyrnox::base {

std::string os_error_text(int error_number) {
    char buffer[256];
    // The GNU strerror_r returns the message, which may or may not live in the buffer.
    const char* message = strerror_r(error_number, buffer, sizeof buffer);
    std::string text(message);
    text += " (os error ";
    text += std::to_string(error_number);
    text += ')';
    return text;
}

std::string last_os_error_text() {
    return os_error_text(errno);
}

std::string os_error_text(const std::error_code& error) {
    // Both categories carry errno values, so they get the same "(os error <n>)" form as a raw
    // number; any other category gives its own message.
    if (error.category() == std::system_category() || error.category() == std::generic_category()) {
        return os_error_text(error.value());
    }
    return error.message();
}

Error Error::from_errno(int error_number, std::string context) {
    Error error;
    error.os_error_ = error_number;
    error.text_ = std::move(context);
    return error;
}

Error Error::last_os_error(std::string context) {
    return from_errno(errno, std::move(context));
}

std::string Error::message() const {
    // A zero number marks a text failure, so from_errno(0, ...) reads as its context alone.
    if (os_error_ == 0)
        return text_;
    if (text_.empty())
        return os_error_text(os_error_);
    return text_ + ": " + os_error_text(os_error_);
}

Error Error::with_context(std::string_view context) const& {
    // Copies, then reuses the rvalue overload so both share one joining rule.
    Error copy = *this;
    return std::move(copy).with_context(context);
}

Error Error::with_context(std::string_view context) && {
    // An empty text takes the context as it is, so no leading ": " appears; e.g. context "open" on
    // text "denied" gives "open: denied".
    if (text_.empty())
        text_ = context;
    else
        text_ = std::string(context) + ": " + text_;
    return std::move(*this);
}

void fatal_exit(std::string_view reason) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(reason.size()), reason.data());
    std::fflush(stderr);
    std::_Exit(101);
}

}  // namespace lyrnox::base
