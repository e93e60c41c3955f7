#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "zip/archive.hpp"

namespace lyrnox::zip {

// A failure of the archive as a whole.
inline Error archive_failure(Error::Kind kind, std::string text, int os_error = 0) {
    Error error;
    error.kind = kind;
    error.text = std::move(text);
    error.os_error = os_error;
    return error;
}

// Reads `size` bytes at `offset` into the buffer; false with errno set on failure.
using ReadAt = std::function<bool(std::uint64_t offset, std::uint8_t* buffer, std::size_t size)>;

// Looks at the end-of-central-directory record before libzip does, so that a directory
// whose declared size or entry count cannot fit in the file is refused before anything
// is allocated for it. Gives the refusal, or nothing when libzip may go ahead.
std::optional<Error> check_directory(std::uint64_t file_size, const ReadAt& read_at);

}  // namespace lyrnox::zip
