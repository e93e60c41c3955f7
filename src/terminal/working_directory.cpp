/*
 * Turns a requested terminal working directory into an existing canonical path. A request is blank
 * when trimming Unicode white space over its decoded UTF-8 leaves nothing. A blank request falls
 * back to the user's home folder, taken from $HOME or the password database, and then to ".". The
 * chosen path must stat as a directory before realpath resolves it.
 */
#include "terminal/working_directory.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <vector>

#include "base/error.hpp"

namespace lyrnox::terminal {

namespace {

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Decodes the UTF-8 sequence at text[pos]; its length, or 0 when it is not valid.
std::size_t decode_at(std::string_view text, std::size_t pos, char32_t& c) {
    // The lead byte fixes the length: below 0x80 is 1, 0xC0–0xDF is 2, 0xE0–0xEF is 3, and 0xF0
    // and above is 4. A continuation byte (0x80–0xBF) in lead position gives 0. Example: E2 80 A8
    // has length 3, and c goes 0x2 → 0x80 → 0x2028.
    const auto b0 = static_cast<unsigned char>(text[pos]);
    std::size_t length = b0 < 0x80 ? 1 : b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 0;
    // A sequence cut off by the end of the text is invalid, so no byte past the end is read.
    if (length == 0 || pos + length > text.size())
        return 0;
    c = length == 1 ? b0 : length == 2 ? (b0 & 0x1F) : length == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    for (std::size_t i = 1; i < length; ++i) {
        const auto b = static_cast<unsigned char>(text[pos + i]);
        if ((b & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (b & 0x3F);
    }
    return length;
}

}  // namespace

std::string_view trim_unicode_white_space(std::string_view text) {
    // Code points with their offsets; anything that is not valid UTF-8 counts as text.
    std::size_t first = text.size();
    std::size_t end = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        char32_t c = 0;
        std::size_t length = decode_at(text, pos, c);
        // An invalid byte counts as text and is stepped over one byte at a time, so it stops the
        // trim at that point.
        const bool text_here = length == 0 || !is_white_space(c);
        if (length == 0)
            length = 1;
        if (text_here) {
            // first keeps the earliest text offset, and end moves past each later text code point,
            // so trailing white space falls outside. Example: "  ab " gives first 2 and end 4,
            // which is "ab".
            first = std::min(first, pos);
            end = pos + length;
        }
        pos += length;
    }
    // For empty or all-white-space text, first stays at size() and end at 0.
    if (first >= end)
        return {};
    return text.substr(first, end - first);
}

std::string user_home_folder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0')
        return home;
    // sysconf answers -1 when the system sets no limit; 16384 bytes is used then.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // A zero result with a null found means no entry exists for this uid. That case, like an
    // error, ends in the empty answer.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr) {
        return found->pw_dir;
    }
    return {};
}

std::expected<std::string, std::string> resolve_working_directory(std::string_view cwd) {
    std::string directory;
    // The request is tested trimmed but used as given, so a non-blank path keeps its edge spaces.
    if (!trim_unicode_white_space(cwd).empty()) {
        directory = std::string(cwd);
    } else {
        directory = user_home_folder();
        if (directory.empty())
            directory = ".";
    }
    // A path with a NUL in it cannot name anything.
    struct stat info {};
    // stat follows links, so a link to a directory passes. A missing path gets the "does not
    // exist" message before realpath runs.
    if (directory.find('\0') != std::string::npos || ::stat(directory.c_str(), &info) != 0 ||
        !S_ISDIR(info.st_mode))
        return std::unexpected("Terminal working directory does not exist: " + directory);
    // With a null buffer, realpath allocates its answer, which std::free releases here.
    std::unique_ptr<char, decltype(&std::free)> canonical(::realpath(directory.c_str(), nullptr),
                                                          &std::free);
    if (!canonical)
        return std::unexpected("Invalid terminal working directory: " + base::last_os_error_text());
    return std::string(canonical.get());
}

}  // namespace lyrnox::terminal
