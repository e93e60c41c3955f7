/*
 * POSIX helpers for folders and whole-file writes. create_directories runs mkdir, recursing into
 * the parent only when the parent is missing. write_whole_file and write_in_place both open a
 * file, pass it to write_all, and end in finish_file, which may sync and then closes. replace_file
 * first resolves links with final_target, then writes a temporary file beside the target and
 * renames it over the target. When the folder refuses the new file, it rewrites the target in
 * place instead.
 */
#include "platform/file_system.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "base/unique_fd.hpp"

namespace lyrnox::platform {

namespace {

bool is_directory(const std::string& path) {
    struct stat info {};
    // stat follows links, so a link to a folder counts as a folder.
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The path without its last component and the separators before it; empty when nothing
// is left but a root or nothing at all.
std::string parent_text(std::string_view path) {
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    // "/a/b//" is trimmed to "/a/b" and cut at its last slash, giving "/a"; "x//y" gives "x"; "/a"
    // gives "/".
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return {};
    path = path.substr(0, slash);
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    return std::string(path.empty() ? "/" : path);
}

}  // namespace

base::Result<void> create_directories(const std::string& path) {
    if (path.empty())
        return {};
    // The common case of an existing parent needs a single call.
    if (mkdir(path.c_str(), 0777) == 0)
        return {};
    int error = errno;
    // Only a missing parent leads to recursion; any other error is success only when a folder
    // already stands there.
    if (error != ENOENT) {
        if (is_directory(path))
            return {};
        return std::unexpected(base::Error::from_errno(error));
    }
    const std::string parent = parent_text(path);
    // The check on parent stops recursion on a path that is its own parent, such as "/".
    if (!parent.empty() && parent != path)
        TRY(create_directories(parent));
    if (mkdir(path.c_str(), 0777) == 0)
        return {};
    error = errno;
    // Another process may create the folder between the two mkdir calls; that still counts as
    // success.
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
        // A short write only advances the view, and the loop writes the rest.
        content.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

base::Result<void> finish_file(base::UniqueFd fd, bool sync) {
    if (sync && fsync(fd.get()) != 0)
        return std::unexpected(base::Error::last_os_error());
    // release hands the descriptor to close so UniqueFd never closes it twice, and EINTR is taken
    // as closed because retrying could close another file.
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

namespace {

// The path with every link at its end followed (a link to a link included), so that the
// replacement happens beside the file itself and the link stays a link. Links are followed
// at most 40 deep, as the system does.
base::Result<std::string> final_target(std::string path) {
    // Each round resolves one link. A relative target is joined to the link's folder, so "d/l"
    // pointing to "x" becomes "d/x". After 40 rounds the result is ELOOP.
    for (int depth = 0; depth < 40; ++depth) {
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return path;
        // The buffer is sized from the length lstat reports for the link, or 256 bytes when that
        // length is zero.
        std::string link(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
        const ssize_t length = readlink(path.c_str(), link.data(), link.size());
        if (length < 0)
            return std::unexpected(base::Error::last_os_error());
        link.resize(static_cast<std::size_t>(length));
        if (link.starts_with('/')) {
            path = std::move(link);
        } else {
            const auto slash = path.rfind('/');
            path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + link;
        }
    }
    return std::unexpected(base::Error::from_errno(ELOOP));
}

base::Result<void> write_in_place(const std::string& path, std::string_view content) {
    // Without O_CREAT this only ever opens a file that already exists.
    base::UniqueFd fd(open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY));
    if (!fd.valid())
        return std::unexpected(base::Error::last_os_error());
    TRY(write_all(fd.get(), content));
    return finish_file(std::move(fd), /*sync=*/true);
}

}  // namespace

base::Result<void> replace_file(const std::string& path, std::string_view content) {
    const std::string target = TRY(final_target(path));
    const auto slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    // "/d/f.txt" gives "/d/.f.txt.tmp", and "f.txt" gives ".f.txt.tmp".
    const std::string temporary = folder + "." + target.substr(folder.size()) + ".tmp";

    struct stat old {};
    const bool exists = stat(target.c_str(), &old) == 0;
    // A temporary file left by an earlier write that did not finish.
    unlink(temporary.c_str());
    base::UniqueFd fd(
        open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd.valid()) {
        const int error = errno;
        // A folder that takes no new file, beside a file that can still be written.
        if ((error == EACCES || error == EPERM || error == EROFS) && exists &&
            S_ISREG(old.st_mode) && access(target.c_str(), W_OK) == 0)
            return write_in_place(target, content);
        return std::unexpected(base::Error::from_errno(error));
    }
    // The old permission bits go onto the temporary file before any data is written; if that
    // fails, the write is skipped.
    auto written = exists && S_ISREG(old.st_mode) && fchmod(fd.get(), old.st_mode & 07777) != 0
                       ? base::Result<void>(std::unexpected(base::Error::last_os_error()))
                       : write_all(fd.get(), content);
    if (written)
        written = finish_file(std::move(fd), /*sync=*/true);
    // The rename comes only after the data is synced and closed, so the path holds either the old
    // content or the new.
    if (written && std::rename(temporary.c_str(), target.c_str()) != 0)
        written = std::unexpected(base::Error::last_os_error());
    if (!written)
        unlink(temporary.c_str());
    return written;
}

}  // namespace lyrnox::platform
