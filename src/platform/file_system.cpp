#include "platform/file_system.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace lyrnox::platform {

namespace {

bool is_directory(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The path without its last component and the separators before it; empty when nothing
// is left but a root or nothing at all.
std::string parent_text(std::string_view path) {
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return {};
    path = path.substr(0, slash);
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    return std::string(path.empty() ? "/" : path);
}

}  // namespace

std::expected<void, int> create_directories(const std::string& path) {
    if (path.empty())
        return {};
    if (mkdir(path.c_str(), 0777) == 0)
        return {};
    int error = errno;
    if (error != ENOENT) {
        if (is_directory(path))
            return {};
        return std::unexpected(error);
    }
    const std::string parent = parent_text(path);
    if (!parent.empty() && parent != path) {
        if (auto made = create_directories(parent); !made)
            return made;
    }
    if (mkdir(path.c_str(), 0777) == 0)
        return {};
    error = errno;
    if (is_directory(path))
        return {};
    return std::unexpected(error);
}

std::expected<void, int> write_whole_file(const std::string& path, std::string_view content,
                                          bool sync) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return std::unexpected(errno);
    std::size_t written = 0;
    while (written < content.size()) {
        const ssize_t n = write(fd, content.data() + written, content.size() - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            close(fd);
            return std::unexpected(error);
        }
        written += static_cast<std::size_t>(n);
    }
    if (sync && fsync(fd) != 0) {
        const int error = errno;
        close(fd);
        return std::unexpected(error);
    }
    if (close(fd) != 0 && errno != EINTR)
        return std::unexpected(errno);
    return {};
}

}  // namespace lyrnox::platform
