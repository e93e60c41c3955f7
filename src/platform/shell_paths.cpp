/*
 * Finds the file to start for a program name. A name with two or more components that names a
 * non-folder file is used as given. Otherwise PATH is split at ':' and each directory, joined with
 * the name, is tested in order. path_component_count decides whether the name already counts as a
 * path, names_file tests each candidate, and PATH is read again on every call.
 */
#include "platform/shell_paths.hpp"

#include <sys/stat.h>

#include <cstdlib>

namespace lyrnox::platform {

std::size_t path_component_count(std::string_view path) {
    std::size_t count = 0;
    if (path.starts_with('/'))
        ++count;
    bool first = true;
    std::size_t start = 0;
    // The bound includes size so that the part after the last separator is seen. For "./bash" the
    // parts are "." (counted as the opening of a relative path) and "bash", giving 2.
    while (start <= path.size()) {
        // When no separator is left, find gives npos; the clamp makes the last part run to the
        // end.
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view part = path.substr(start, end - start);
        if (!part.empty()) {
            // A "." counts only as the opening part of a relative path.
            if (part != "." || (first && !path.starts_with('/')))
                ++count;
            first = false;
        }
        start = end + 1;
    }
    return count;
}

bool names_file(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

std::vector<std::string> split_path_list(std::string_view value) {
    std::vector<std::string> directories;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = value.find(':', start);
        const std::string_view part = value.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // "/bin::" gives "/bin", "." and ".".
        directories.emplace_back(part.empty() ? std::string_view(".") : part);
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return directories;
}

std::string join_path(std::string_view directory, std::string_view name) {
    if (name.starts_with('/') || directory.empty())
        return std::string(name);
    std::string joined(directory);
    if (!joined.ends_with('/'))
        joined += '/';
    joined += name;
    return joined;
}

std::optional<std::string> find_in_path(std::string_view name) {
    // "bash" has one component and goes straight to the PATH search. "./bash" has two and is tried
    // as given first; if it is no file, it is still looked up along PATH.
    if (path_component_count(name) >= 2 && names_file(std::string(name)))
        return std::string(name);
    const char* path = std::getenv("PATH");
    if (path == nullptr)
        return std::nullopt;
    for (const auto& directory : split_path_list(path)) {
        std::string candidate = join_path(directory, name);
        if (names_file(candidate))
            return candidate;
    }
    return std::nullopt;
}

}  // namespace lyrnox::platform
