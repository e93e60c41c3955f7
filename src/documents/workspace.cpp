/*
 * Answers the file explorer's questions about folders and paths with POSIX calls: stat and readdir
 * supply facts and listings, while names and parents come from splitting the path text alone.
 * Listings pass through read_folder, which yields each entry's name and type. The callers filter
 * the entries, turn names into text with lossy_utf8, and order them with sorted_order, which
 * lower-cases each name once and sorts precomputed numeric keys. The readable-file rule in
 * is_readable_name serves both the listings and is_readable_path. Lower-casing uses the Unicode
 * tables only for non-ASCII text; ASCII goes through the base helpers.
 */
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

#include "base/ascii.hpp"
#include "base/error.hpp"
#include "base/utf8.hpp"
#include "documents/text_unicode.hpp"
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
// Length of the longest table entry ("dockerfile"); longer extensions are rejected before the
// table is scanned, and is_readable_name sizes its stack buffer with it.
constexpr std::size_t kLongestExtension = 10;

// True for empty text too; it picks between the cheap ASCII helpers and unicode_lower throughout
// this file.
bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The name lower-cased; ASCII names without the Unicode tables.
std::string lower_name(std::string_view name) {
    if (!is_ascii(name))
        return unicode_lower(name);
    return base::ascii_lower(name);
}

// A linear search over the table; it expects an extension that is already lower-cased and has no
// dot.
bool is_readable_extension(std::string_view lower) {
    if (lower.size() > kLongestExtension)
        return false;
    return std::find(kReadableExtensions.begin(), kReadableExtensions.end(), lower) !=
           kReadableExtensions.end();
}

// Whether `text` lower-cased equals the lower-case ASCII `word`, without allocating for
// ASCII text.
bool lower_equals(std::string_view text, std::string_view word) {
    if (!is_ascii(text))
        return unicode_lower(text) == word;
    return base::equals_ascii_ci(text, word);
}

// The readable-file rule on a file name (no separators, not "." or "..").
bool is_readable_name(std::string_view name) {
    // The extension is whatever follows the last dot. A dot at position 0 marks a hidden name
    // rather than an extension, so ".bashrc" falls through to the whole-name test and is not
    // readable.
    const auto dot = name.rfind('.');
    if (dot != std::string_view::npos && dot != 0) {
        const std::string_view extension = name.substr(dot + 1);
        if (is_ascii(extension)) {
            if (extension.size() <= kLongestExtension) {
                // The buffer fits because the size was checked against kLongestExtension, and
                // lower-casing into it avoids allocating a string. Example: "Notes.MD" gives "md",
                // which is in the table.
                char lower[kLongestExtension];
                for (std::size_t i = 0; i < extension.size(); ++i)
                    lower[i] = base::ascii_lower(extension[i]);
                if (is_readable_extension(std::string_view(lower, extension.size())))
                    return true;
            }
        } else if (is_readable_extension(unicode_lower(extension))) {
            return true;
        }
    }
    // Names without a listed extension, such as "Makefile" or "DOCKERFILE", still count when the
    // whole name matches.
    return lower_equals(name, "makefile") || lower_equals(name, "dockerfile");
}

// The components of a path as this platform splits them: a root, a "." only at the start
// of a relative path, ".." and names; repeated separators and inner "." parts vanish.
enum class Kind { Root, Current, Parent, Name };
struct Component {
    std::size_t begin;
    std::size_t end;
    Kind kind;
};

// Offsets point into `path`, so the result is valid only while that text lives. Example: "/a//b/."
// gives Root [0,1), Name "a" [1,2) and Name "b" [4,5); "./x" gives Current [0,1) and then Name "x"
// [2,3).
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
        // find returns npos for the last part, and min turns that into the end of the path.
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

// Empty when the path is empty, is a root, or ends in "." or "..".
std::optional<std::string_view> file_name_of(std::string_view path) {
    const auto parts = components(path);
    if (parts.empty() || parts.back().kind != Kind::Name)
        return std::nullopt;
    return path.substr(parts.back().begin, parts.back().end - parts.back().begin);
}

std::string join(std::string_view dir, std::string_view name) {
    std::string path;
    path.reserve(dir.size() + 1 + name.size());
    path.append(dir);
    // No separator is added after an empty folder or one that already ends in '/'. So "" with "a"
    // gives "a", and "/" with "a" gives "/a".
    if (!dir.empty() && !dir.ends_with('/'))
        path.push_back('/');
    path.append(name);
    return path;
}

// Follows symbolic links, so a link reports its target's type, and a broken link fails just like a
// missing path.
bool stat_follow(const std::string& path, struct stat& info) {
    return stat(path.c_str(), &info) == 0;
}

// Lets unique_ptr close the directory stream on every return from read_folder.
struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

// Reads one folder level, calling visit(name, d_type, dir_fd) for each entry but "." and
// "..". Errors are the system's error text alone.
template <class Visit>
std::expected<void, std::string> read_folder(const std::string& dir, Visit visit) {
    struct stat info {};
    // Checked first so that a missing path or a non-folder gets its own message instead of
    // opendir's system error.
    if (!stat_follow(dir, info) || !S_ISDIR(info.st_mode))
        return std::unexpected("Not a directory: " + dir);
    std::unique_ptr<DIR, DirCloser> handle(opendir(dir.c_str()));
    if (!handle)
        return std::unexpected(base::last_os_error_text());
    while (true) {
        // readdir returns null both at the end and on an error; clearing errno before each call is
        // what tells the two apart.
        errno = 0;
        const dirent* entry = readdir(handle.get());
        if (entry == nullptr) {
            if (errno != 0)
                return std::unexpected(base::last_os_error_text());
            return {};
        }
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            // Some file systems leave the type out of the listing.
            struct stat entry_info {};
            // Resolved relative to the open directory without following links, so a link is
            // reported as DT_LNK rather than as its target. If this call fails, the type stays
            // DT_UNKNOWN; every other kind that is neither folder nor link becomes DT_REG.
            if (fstatat(dirfd(handle.get()), entry->d_name, &entry_info, AT_SYMLINK_NOFOLLOW) ==
                0) {
                type = S_ISDIR(entry_info.st_mode)   ? DT_DIR
                       : S_ISLNK(entry_info.st_mode) ? DT_LNK
                                                     : DT_REG;
            }
        }
        // The name views the dirent buffer, which the next readdir may reuse, so each visitor
        // copies what it keeps.
        visit(name, type);
    }
}

// The first eight bytes of a text from `at` as a big-endian number (zeros past its end), so
// that comparing numbers compares the bytes.
std::uint64_t prefix_number(std::string_view text, std::size_t at) {
    // Example: "ab" read from 0 gives 0x6162000000000000, the two bytes followed by six zero
    // bytes.
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        const std::size_t index = at + i;
        const auto byte = index < text.size() ? static_cast<unsigned char>(text[index]) : 0u;
        value = (value << 8) | byte;
    }
    return value;
}

// The order in which to take the items: a stable sort by the lower-cased names, computed
// once per item, which gives the same order as sorting with the comparators. The first
// sixteen bytes of each name are compared as numbers; only longer equal starts look at the
// rest. (Names hold no NUL bytes, so the zero padding sorts a prefix first.)
template <class Name, class IsDir>
std::vector<std::uint32_t> sorted_order(std::size_t count, Name name_of, IsDir is_dir) {
    // head and next hold bytes 0–7 and 8–15 of the lower-cased name; index points back to the item
    // and into `names`.
    struct Key {
        std::uint64_t head;
        std::uint64_t next;
        std::uint32_t index;
        bool dir;
    };
    std::vector<std::string> names;
    names.reserve(count);
    std::vector<Key> keys;
    keys.reserve(count);
    // Each item's name is lowered once here and kept in `names`, which the comparator reads by
    // index.
    for (std::uint32_t index = 0; index < count; ++index) {
        const std::string& lower = names.emplace_back(lower_name(name_of(index)));
        keys.push_back({prefix_number(lower, 0), prefix_number(lower, 8), index, is_dir(index)});
    }
    // The sort is stable, so names that lower-case to the same text, such as "A.txt" and "a.txt",
    // keep the order read_folder gave them.
    std::stable_sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
        if (a.dir != b.dir)
            return a.dir;
        if (a.head != b.head)
            return a.head < b.head;
        if (a.next != b.next)
            return a.next < b.next;
        const std::string& x = names[a.index];
        const std::string& y = names[b.index];
        // Reached only when the first sixteen bytes match. If either name ends within them, equal
        // padded keys mean the shorter name is a prefix of the other, or the two are equal and
        // neither sorts first.
        if (x.size() <= 16 || y.size() <= 16)
            return x.size() < y.size();
        return std::string_view(x).substr(16) < std::string_view(y).substr(16);
    });
    std::vector<std::uint32_t> order;
    order.reserve(keys.size());
    for (const Key& key : keys)
        order.push_back(key.index);
    return order;
}

}  // namespace

// Purely textual: the path need not exist, and a path that ends in "." or ".." or is a bare root
// is never readable.
bool is_readable_path(std::string_view path) {
    const auto name = file_name_of(path);
    return name && is_readable_name(*name);
}

bool compare_names_ignore_case(std::string_view a, std::string_view b) {
    // An ASCII fast path without allocation: it compares lower-cased bytes as unsigned values,
    // then puts a shorter common prefix first. Example: "ab" and "AB" are equal, so neither sorts
    // before the other.
    if (is_ascii(a) && is_ascii(b)) {
        const std::size_t common = std::min(a.size(), b.size());
        for (std::size_t i = 0; i < common; ++i) {
            const char x = base::ascii_lower(a[i]);
            const char y = base::ascii_lower(b[i]);
            if (x != y)
                return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
        }
        return a.size() < b.size();
    }
    // If either name is non-ASCII, both go through the full Unicode mapping, which can change
    // their byte length.
    return lower_name(a) < lower_name(b);
}

bool compare_entries_dirs_first(const DirectoryEntry& a, const DirectoryEntry& b) {
    if (a.is_dir != b.is_dir)
        return a.is_dir;
    return compare_names_ignore_case(a.name, b.name);
}

// The listing's type is ignored; each candidate is stat'ed through links instead, so a link to a
// regular file is listed but a link to a folder or a broken link is not. The name test runs first
// so that unreadable names cost no stat.
std::expected<std::vector<std::string>, std::string> list_readable_files(const std::string& dir) {
    std::vector<std::string> names;
    TRY(read_folder(dir, [&](std::string_view name, unsigned char) {
        if (!is_readable_name(name))
            return;
        struct stat info {};
        if (stat_follow(join(dir, name), info) && S_ISREG(info.st_mode))
            names.push_back(base::lossy_utf8(name));
    }));
    const auto order = sorted_order(
        names.size(), [&](std::uint32_t index) -> std::string_view { return names[index]; },
        [](std::uint32_t) { return false; });
    std::vector<std::string> sorted;
    sorted.reserve(names.size());
    for (std::uint32_t index : order)
        sorted.push_back(std::move(names[index]));
    return sorted;
}

std::expected<std::vector<DirectoryEntry>, std::string> list_directory_entries(
    const std::string& dir) {
    // The names first, kept compact for the sort; the entries and their paths are made
    // once the order is known.
    std::vector<std::string> names;
    // dirs, readable and names are parallel arrays filled together, so index i describes the same
    // entry in all three; links return before any push, which keeps them aligned.
    std::vector<bool> dirs;
    std::vector<bool> readable;
    TRY(read_folder(dir, [&](std::string_view name, unsigned char type) {
        if (type == DT_LNK)
            return;
        // A DT_UNKNOWN left after a failed fstatat counts as a file here, like any other type that
        // is not a folder.
        const bool is_dir = type == DT_DIR;
        dirs.push_back(is_dir);
        readable.push_back(is_dir || is_readable_name(name));
        names.push_back(base::lossy_utf8(name));
    }));
    const auto order = sorted_order(
        names.size(), [&](std::uint32_t index) -> std::string_view { return names[index]; },
        [&](std::uint32_t index) { return dirs[index]; });
    // Filled by position: entries[at] receives the item that sorted into place `at`.
    std::vector<DirectoryEntry> entries(names.size());
    for (std::size_t at = 0; at < order.size(); ++at) {
        const std::uint32_t index = order[at];
        DirectoryEntry& entry = entries[at];
        // The folder is text already, so joining the shown name is the same as showing the
        // joined path.
        entry.path = join(dir, names[index]);
        // The path is joined above, before the name is moved out of names.
        entry.name = std::move(names[index]);
        entry.is_dir = dirs[index];
        entry.readable = readable[index];
    }
    return entries;
}

bool is_directory(const std::string& path) {
    struct stat info {};
    return stat_follow(path, info) && S_ISDIR(info.st_mode);
}

// Purely textual. Example: "a/b" gives "a", "/a" gives "/", "./a" gives ".", "a" gives "", and "/"
// fails. The result ends where the second-to-last component ends, which drops the separators
// before the last part.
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
                               base::last_os_error_text());
    // Links are followed, so this is the size of the target.
    return static_cast<std::uint64_t>(info.st_size);
}

std::expected<void, std::string> reveal_in_file_manager(const std::string& path) {
    struct stat info {};
    // Existence is checked here so that a missing path gets its own message before any platform
    // call.
    if (!stat_follow(path, info))
        return std::unexpected("Path does not exist: " + path);
    auto shown = platform::show_in_file_manager(path, S_ISDIR(info.st_mode));
    if (!shown)
        return std::unexpected("Failed to open File Explorer: " + shown.error().message());
    return {};
}

std::expected<void, std::string> open_with_system(const std::string& path) {
    struct stat info {};
    // Only a regular file, after links are followed, passes; folders and devices are refused
    // before the platform call.
    if (!stat_follow(path, info) || !S_ISREG(info.st_mode))
        return std::unexpected("Not a file: " + path);
    auto opened = platform::open_with_default_application(path);
    if (!opened)
        return std::unexpected("Failed to open file with system: " + opened.error().message());
    return {};
}

}  // namespace lyrnox::documents
