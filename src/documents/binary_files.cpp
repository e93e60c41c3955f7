#include "documents/binary_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/error_text.hpp"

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
                               platform::last_os_error_text());
    }
    const auto length = static_cast<std::uint64_t>(info.st_size);
    if (length > kBinaryFileLimit) {
        return std::unexpected("Binary file is too large to load (" + std::to_string(length) +
                               " bytes; limit is " + std::to_string(kBinaryFileLimit) + " bytes)");
    }
    auto failed = [&] {
        return std::unexpected("Failed to read " + path + ": " + platform::last_os_error_text());
    };
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return failed();
    FileCloser closer{fd};
    // Sized from the metadata; a file that grew meanwhile is still read to its end.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
    std::size_t filled = 0;
    while (true) {
        if (filled == bytes.size())
            bytes.resize(bytes.size() + std::max<std::size_t>(bytes.size() / 2, 8192));
        const ssize_t n = read(fd, bytes.data() + filled, bytes.size() - filled);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return failed();
        }
        if (n == 0)
            break;
        filled += static_cast<std::size_t>(n);
    }
    bytes.resize(filled);
    return bytes;
}

}  // namespace lyrnox::documents
