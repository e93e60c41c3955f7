#pragma once

#include <string>
#include <system_error>

namespace lyrnox::platform {

// The system's text for an error number: "<message> (os error <n>)",
// e.g. "No such file or directory (os error 2)".
std::string os_error_text(int error_number);

// The same for the calling thread's current errno.
std::string last_os_error_text();

// The same for an error code from the standard library (filesystem, streams).
std::string os_error_text(const std::error_code& error);

}  // namespace lyrnox::platform
