#include "documents/workspace.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <numeric>
#include <optional>

#include "documents/text_unicode.hpp"
#include "platform/error_text.hpp"
#include "platform/file_system.hpp"
#include "platform/launch.hpp"

namespace lyrnox::documents {

namespace {

// The readable extensions, by length.
constexpr std::array<std::string_view, 74> kReadableExtensions = {
    "c",          "h",  //
    "md",         "js",       "ts",    "rs",    "py",   "cc",   "cs",   "go",   "rb",   "kt",
    "sh",  //
    "doc",        "xls",      "pdf",   "txt",   "png",  "jpg",  "gif",  "bmp",  "svg",  "ico",
    "tif",        "log",      "rst",   "csv",   "yml",  "ini",  "jsx",  "tsx",  "vue",  "css",
    "xml",        "cpp",      "hpp",   "php",   "kts",  "zsh",  "ps1",  "bat",  "cmd",  "sql",  //
    "epub",       "docx",     "xlsx",  "text",  "jpeg", "webp", "avif", "tiff", "heic", "heif",
    "jfif",       "adoc",     "json",  "yaml",  "toml", "conf", "html", "scss", "sass", "less",
    "java",       "bash",                        //
    "mdown",      "jsonl",    "swift", "scala",  //
    "config",     "gradle",                      //
    "markdown",   "makefile",                    //
    "dockerfile",
};
constexpr std::size_t kLongestExtension = 10;

bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The name lower-cased; ASCII names without the Unicode tables.
std::string lower_name(std::string_view name) {
    if (!is_ascii(name))
        return unicode_lower(name);
    std::string lower(name);
    for (char& c : lower)
        c = ascii_lower(c);
    return lower;
}

bool is_readable_extension(std::string_view lower) {
    if (lower.size() > kLongestExtension)
        return false;
    return std::find(kReadableExtensions.begin(), kReadableExtensions.end(), lower) !=
           kReadableExtensions.end();
}

// The components of a path as this platform splits them: a root, a "." only at the start
// of a relative path, ".." and names; repeated separators and inner "." parts vanish.
enum class Kind { Root, Current, Parent, Name };
struct Component {
    std::size_t begin;
    std::size_t end;
    Kind kind;
};

std::vector<Component> components(std::string_view path) {
    std::vector<Component> parts;
    std::size_t at = 0;
    if (path.starts_with('/')) {
        parts.push_back({0, 1, Kind::Root});
    } else if (path == "." || path.starts_with("./")) {
        parts.push_back({0, 1, Kind::Current});
        at = 1;
    }
    while (at < path.size()) {
        if (path[at] == '/') {
            ++at;
            continue;
        }
        const std::size_t end = std::min(path.find('/', at), path.size());
        const std::string_view part = path.substr(at, end - at);
        if (part == "..")
            parts.push_back({at, end, Kind::Parent});
        else if (part != ".")
            parts.push_back({at, end, Kind::Name});
        at = end;
    }
    return parts;
}

std::optional<std::string_view> file_name_of(std::string_view path) {
    const auto parts = components(path);
    if (parts.empty() || parts.back().kind != Kind::Name)
        return std::nullopt;
    return path.substr(parts.back().begin, parts.back().end - parts.back().begin);
}

// The extension of a file name: after its last dot, none for a name without a dot or
// whose only dot leads, and none for "..".
std::optional<std::string_view> extension_of(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return std::nullopt;
    return name.substr(dot + 1);
}

std::string join(std::string_view dir, std::string_view name) {
    std::string path;
    path.reserve(dir.size() + 1 + name.size());
    path.append(dir);
    if (!dir.empty() && !dir.ends_with('/'))
        path.push_back('/');
    path.append(name);
    return path;
}

bool stat_follow(const std::string& path, struct stat& info) {
    return stat(path.c_str(), &info) == 0;
}

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

// Reads one folder level, calling visit(name, d_type, dir_fd) for each entry but "." and
// "..". Errors are the system's error text alone.
template <class Visit>
std::expected<void, std::string> read_folder(const std::string& dir, Visit visit) {
    struct stat info {};
    if (!stat_follow(dir, info) || !S_ISDIR(info.st_mode))
        return std::unexpected("Not a directory: " + dir);
    std::unique_ptr<DIR, DirCloser> handle(opendir(dir.c_str()));
    if (!handle)
        return std::unexpected(platform::last_os_error_text());
    while (true) {
        errno = 0;
        const dirent* entry = readdir(handle.get());
        if (entry == nullptr) {
            if (errno != 0)
                return std::unexpected(platform::last_os_error_text());
            return {};
        }
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            // Some file systems leave the type out of the listing.
            struct stat entry_info {};
            if (fstatat(dirfd(handle.get()), entry->d_name, &entry_info, AT_SYMLINK_NOFOLLOW) ==
                0) {
                type = S_ISDIR(entry_info.st_mode)   ? DT_DIR
                       : S_ISLNK(entry_info.st_mode) ? DT_LNK
                                                     : DT_REG;
            }
        }
        visit(name, type);
    }
}

// Stable sort by precomputed lower-cased keys: the same order as sorting with the
// comparators, without lower-casing the names again at every comparison.
template <class T, class Key, class DirFirst>
void sort_by_names(std::vector<T>& items, Key name_of, DirFirst is_dir) {
    std::vector<std::string> keys;
    keys.reserve(items.size());
    for (const T& item : items)
        keys.push_back(lower_name(name_of(item)));
    std::vector<std::size_t> order(items.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const bool a_dir = is_dir(items[a]);
        if (a_dir != is_dir(items[b]))
            return a_dir;
        return keys[a] < keys[b];
    });
    std::vector<T> sorted;
    sorted.reserve(items.size());
    for (std::size_t index : order)
        sorted.push_back(std::move(items[index]));
    items = std::move(sorted);
}

}  // namespace

bool is_readable_path(std::string_view path) {
    const auto name = file_name_of(path);
    if (!name)
        return false;
    if (const auto extension = extension_of(*name)) {
        if (is_readable_extension(lower_name(*extension)))
            return true;
    }
    const std::string lower = lower_name(*name);
    return lower == "makefile" || lower == "dockerfile";
}

bool compare_names_ignore_case(std::string_view a, std::string_view b) {
    if (is_ascii(a) && is_ascii(b)) {
        const std::size_t common = std::min(a.size(), b.size());
        for (std::size_t i = 0; i < common; ++i) {
            const char x = ascii_lower(a[i]);
            const char y = ascii_lower(b[i]);
            if (x != y)
                return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
        }
        return a.size() < b.size();
    }
    return lower_name(a) < lower_name(b);
}

bool compare_entries_dirs_first(const DirectoryEntry& a, const DirectoryEntry& b) {
    if (a.is_dir != b.is_dir)
        return a.is_dir;
    return compare_names_ignore_case(a.name, b.name);
}

std::expected<std::vector<std::string>, std::string> list_readable_files(const std::string& dir) {
    std::vector<std::string> names;
    auto listed = read_folder(dir, [&](std::string_view name, unsigned char) {
        if (!is_readable_path(name))
            return;
        struct stat info {};
        if (stat_follow(join(dir, name), info) && S_ISREG(info.st_mode))
            names.push_back(platform::lossy_utf8(name));
    });
    if (!listed)
        return std::unexpected(std::move(listed.error()));
    sort_by_names(
        names, [](const std::string& name) -> std::string_view { return name; },
        [](const std::string&) { return false; });
    return names;
}

std::expected<std::vector<DirectoryEntry>, std::string> list_directory_entries(
    const std::string& dir) {
    std::vector<DirectoryEntry> entries;
    auto listed = read_folder(dir, [&](std::string_view name, unsigned char type) {
        if (type == DT_LNK)
            return;
        DirectoryEntry entry;
        entry.is_dir = type == DT_DIR;
        entry.readable = entry.is_dir || is_readable_path(name);
        entry.name = platform::lossy_utf8(name);
        entry.path = platform::lossy_utf8(join(dir, name));
        entries.push_back(std::move(entry));
    });
    if (!listed)
        return std::unexpected(std::move(listed.error()));
    sort_by_names(
        entries, [](const DirectoryEntry& entry) -> std::string_view { return entry.name; },
        [](const DirectoryEntry& entry) { return entry.is_dir; });
    return entries;
}

bool is_directory(const std::string& path) {
    struct stat info {};
    return stat_follow(path, info) && S_ISDIR(info.st_mode);
}

std::expected<std::string, std::string> get_parent_dir(std::string_view path) {
    const auto parts = components(path);
    if (parts.empty() || parts.back().kind == Kind::Root)
        return std::unexpected("No parent directory");
    if (parts.size() == 1)
        return std::string();
    return std::string(path.substr(0, parts[parts.size() - 2].end));
}

std::expected<std::string, std::string> get_file_name(std::string_view path) {
    const auto name = file_name_of(path);
    if (!name)
        return std::unexpected("No file name");
    return std::string(*name);
}

std::expected<std::uint64_t, std::string> get_file_size(const std::string& path) {
    struct stat info {};
    if (!stat_follow(path, info))
        return std::unexpected("Failed to read metadata " + path + ": " +
                               platform::last_os_error_text());
    return static_cast<std::uint64_t>(info.st_size);
}

std::expected<void, std::string> reveal_in_file_manager(const std::string& path) {
    struct stat info {};
    if (!stat_follow(path, info))
        return std::unexpected("Path does not exist: " + path);
    auto shown = platform::show_in_file_manager(path, S_ISDIR(info.st_mode));
    if (!shown)
        return std::unexpected("Failed to open File Explorer: " + shown.error());
    return {};
}

std::expected<void, std::string> open_with_system(const std::string& path) {
    struct stat info {};
    if (!stat_follow(path, info) || !S_ISREG(info.st_mode))
        return std::unexpected("Not a file: " + path);
    auto opened = platform::open_with_default_application(path);
    if (!opened)
        return std::unexpected("Failed to open file with system: " + opened.error());
    return {};
}

}  // namespace lyrnox::documents
