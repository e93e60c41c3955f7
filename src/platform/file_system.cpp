#include "platform/file_system.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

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

// The length of a well-formed UTF-8 sequence starting at `at`, or the length of the
// maximal ill-formed part to replace (at least 1) as a negative number.
int sequence_length(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(at);
    int length = 0;
    std::uint8_t low = 0x80, high = 0xBF;
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F;
    } else {
        return -1;
    }
    for (int i = 1; i < length; ++i) {
        const std::size_t index = at + static_cast<std::size_t>(i);
        if (index >= text.size())
            return -i;
        const std::uint8_t next = byte(index);
        const std::uint8_t min = i == 1 ? low : 0x80;
        const std::uint8_t max = i == 1 ? high : 0xBF;
        if (next < min || next > max)
            return -i;
    }
    return length;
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

bool is_well_formed_utf8(std::string_view bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        // ASCII runs eight bytes at a time.
        if (bytes.size() - at >= 8) {
            std::uint64_t word;
            std::memcpy(&word, bytes.data() + at, 8);
            if ((word & 0x8080808080808080ULL) == 0) {
                at += 8;
                continue;
            }
        }
        const int length = sequence_length(bytes, at);
        if (length < 0)
            return false;
        at += static_cast<std::size_t>(length);
    }
    return true;
}

std::string lossy_utf8(std::string_view bytes) {
    std::string out;
    std::size_t at = 0;
    // The common case: well-formed text is copied once.
    while (at < bytes.size()) {
        if (static_cast<unsigned char>(bytes[at]) < 0x80) {
            ++at;
            continue;
        }
        const int length = sequence_length(bytes, at);
        if (length < 0)
            break;
        at += static_cast<std::size_t>(length);
    }
    if (at == bytes.size())
        return std::string(bytes);
    out.reserve(bytes.size() + 8);
    out.append(bytes.substr(0, at));
    while (at < bytes.size()) {
        const int length = sequence_length(bytes, at);
        if (length > 0) {
            out.append(bytes.substr(at, static_cast<std::size_t>(length)));
            at += static_cast<std::size_t>(length);
        } else {
            out += "\xEF\xBF\xBD";
            at += static_cast<std::size_t>(-length);
        }
    }
    return out;
}

}  // namespace lyrnox::platform
