#include "documents/binary_files.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "base/error.hpp"
#include "base/whole_file.hpp"

namespace lyrnox::documents {

namespace {

std::string too_large(std::uint64_t length) {
    return "Binary file is too large to load (" + std::to_string(length) + " bytes; limit is " +
           std::to_string(kBinaryFileLimit) + " bytes)";
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> read_binary_file(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return std::unexpected("Failed to read metadata " + path + ": " +
                               base::last_os_error_text());
    }
    const auto length = static_cast<std::uint64_t>(info.st_size);
    if (length > kBinaryFileLimit)
        return std::unexpected(too_large(length));
    // Only regular files are read: a FIFO would block for ever and a device may never end.
    // A folder is left to the read, which fails with the system's text for it.
    auto bytes = base::read_whole_file_bytes(
        path, {.limit = kBinaryFileLimit, .regular_only = !S_ISDIR(info.st_mode)});
    if (bytes)
        return std::move(*bytes);
    if (bytes.error().os_error() == EFBIG) {
        // The file grew past the limit while it was read.
        const std::uint64_t grown =
            stat(path.c_str(), &info) == 0 && static_cast<std::uint64_t>(info.st_size) > length
                ? static_cast<std::uint64_t>(info.st_size)
                : kBinaryFileLimit + 1;
        return std::unexpected(too_large(std::max(grown, kBinaryFileLimit + 1)));
    }
    return std::unexpected("Failed to read " + path + ": " + bytes.error().message());
}

}  // namespace lyrnox::documents
