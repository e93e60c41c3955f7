#include "base/whole_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/unique_fd.hpp"

namespace lyrnox::base {

namespace {

const char* kind_of(mode_t mode) {
    if (S_ISDIR(mode))
        return "a directory";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISSOCK(mode))
        return "a socket";
    return nullptr;
}

// One read, retried when a signal interrupts it: the bytes read, 0 at the end of the file.
Result<std::size_t> read_some(int fd, void* into, std::size_t room) {
    for (;;) {
        const ssize_t n = ::read(fd, into, room);
        if (n >= 0)
            return static_cast<std::size_t>(n);
        if (errno != EINTR)
            return std::unexpected(Error::last_os_error());
    }
}

template <typename Buffer>
Result<Buffer> read_into(const std::string& path, WholeFileOptions options) {
    // Non-blocking, so that opening a FIFO with no writer does not wait; regular files
    // ignore the flag, and it is cleared again before reading.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.valid())
        return std::unexpected(Error::last_os_error());
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        return std::unexpected(Error::last_os_error());
    if (options.regular_only && !S_ISREG(info.st_mode)) {
        const char* kind = kind_of(info.st_mode);
        return std::unexpected(
            Error(kind ? std::string("the path is ") + kind + ", not a regular file"
                       : std::string("the path is not a regular file")));
    }
    if (const int flags = ::fcntl(fd.get(), F_GETFL); flags >= 0)
        ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);

    Buffer bytes;
    if (S_ISREG(info.st_mode) && info.st_size > 0) {
        const auto expected = static_cast<std::uint64_t>(info.st_size);
        if (expected > options.limit)
            return std::unexpected(Error::from_errno(EFBIG));
        // The length from the metadata is read straight into the buffer; a file that has
        // grown since goes on through the chunk below, one that has shrunk ends early.
        bytes.resize(static_cast<std::size_t>(expected));
        std::size_t filled = 0;
        while (filled < bytes.size()) {
            const std::size_t n =
                TRY(read_some(fd.get(), bytes.data() + filled, bytes.size() - filled));
            if (n == 0)
                break;
            filled += n;
        }
        if (filled < bytes.size()) {
            bytes.resize(filled);
            return bytes;
        }
    }
    const std::uint64_t most = options.limit == UINT64_MAX ? UINT64_MAX : options.limit + 1;
    char chunk[65536];
    while (bytes.size() < most) {
        const std::uint64_t room = std::min<std::uint64_t>(sizeof chunk, most - bytes.size());
        const std::size_t n = TRY(read_some(fd.get(), chunk, static_cast<std::size_t>(room)));
        if (n == 0)
            break;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    if (bytes.size() > options.limit)
        return std::unexpected(Error::from_errno(EFBIG));
    return bytes;
}

}  // namespace

Result<std::string> read_whole_file(const std::string& path, WholeFileOptions options) {
    return read_into<std::string>(path, options);
}

Result<std::vector<std::uint8_t>> read_whole_file_bytes(const std::string& path,
                                                        WholeFileOptions options) {
    return read_into<std::vector<std::uint8_t>>(path, options);
}

}  // namespace lyrnox::base
