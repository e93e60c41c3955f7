#include "documents/binary_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/error.hpp"

namespace lyrnox::documents {

namespace {

struct FileCloser {
    int fd;
    ~FileCloser() { close(fd); }
};

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> read_binary_file(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return std::unexpected("Failed to read metadata " + path + ": " +
                               base::last_os_error_text());
    }
    const auto length = static_cast<std::uint64_t>(info.st_size);
    if (length > kBinaryFileLimit) {
        return std::unexpected("Binary file is too large to load (" + std::to_string(length) +
                               " bytes; limit is " + std::to_string(kBinaryFileLimit) + " bytes)");
    }
    auto failed = [&] {
        return std::unexpected("Failed to read " + path + ": " + base::last_os_error_text());
    };
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return failed();
    FileCloser closer{fd};
    // Sized from the metadata; a file that grew meanwhile is still read to its end.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
    std::size_t filled = 0;
    std::uint8_t probe[8192];
    while (true) {
        // Past the expected length, read into a small buffer first so that a file of the
        // expected length costs no second allocation.
        const bool full = filled == bytes.size();
        std::uint8_t* into = full ? probe : bytes.data() + filled;
        const std::size_t room = full ? sizeof probe : bytes.size() - filled;
        const ssize_t n = read(fd, into, room);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return failed();
        }
        if (n == 0)
            break;
        if (full)
            bytes.insert(bytes.end(), probe, probe + n);
        filled += static_cast<std::size_t>(n);
    }
    bytes.resize(filled);
    return bytes;
}

}  // namespace lyrnox::documents
