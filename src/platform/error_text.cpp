#include "platform/error_text.hpp"

#include <cerrno>
#include <cstring>

namespace lyrnox::platform {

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
    if (error.category() == std::system_category() || error.category() == std::generic_category()) {
        return os_error_text(error.value());
    }
    return error.message();
}

}  // namespace lyrnox::platform
