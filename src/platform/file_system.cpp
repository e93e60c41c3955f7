#include "platform/file_system.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "base/unique_fd.hpp"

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

std::atomic<std::uint64_t> replace_counter{0};

}  // namespace

base::Result<void> create_directories(const std::string& path) {
    if (path.empty())
        return {};
    if (mkdir(path.c_str(), 0777) == 0)
        return {};
    int error = errno;
    if (error != ENOENT) {
        if (is_directory(path))
            return {};
        return std::unexpected(base::Error::from_errno(error));
    }
    const std::string parent = parent_text(path);
    if (!parent.empty() && parent != path)
        TRY(create_directories(parent));
    if (mkdir(path.c_str(), 0777) == 0)
        return {};
    error = errno;
    if (is_directory(path))
        return {};
    return std::unexpected(base::Error::from_errno(error));
}

base::Result<void> write_all(int fd, std::string_view content) {
    while (!content.empty()) {
        const ssize_t n = write(fd, content.data(), content.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::unexpected(base::Error::last_os_error());
        }
        content.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

base::Result<void> finish_file(base::UniqueFd fd, bool sync) {
    if (sync && fsync(fd.get()) != 0)
        return std::unexpected(base::Error::last_os_error());
    if (close(fd.release()) != 0 && errno != EINTR)
        return std::unexpected(base::Error::last_os_error());
    return {};
}

base::Result<void> write_whole_file(const std::string& path, std::string_view content, bool sync) {
    base::UniqueFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!fd.valid())
        return std::unexpected(base::Error::last_os_error());
    TRY(write_all(fd.get(), content));
    return finish_file(std::move(fd), sync);
}

base::Result<void> replace_file(const std::string& path, std::string_view content) {
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = path.substr(folder.size());
    const std::string temporary = folder + "." + name + "." + std::to_string(getpid()) + "-" +
                                  std::to_string(replace_counter.fetch_add(1)) + ".tmp";
    if (auto written = write_whole_file(temporary, content, /*sync=*/true); !written) {
        unlink(temporary.c_str());
        return written;
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        unlink(temporary.c_str());
        return std::unexpected(base::Error::from_errno(error));
    }
    return {};
}

}  // namespace lyrnox::platform
