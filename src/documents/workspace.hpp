#pragma once

// The explorer's questions about the workspace: folder listings in name order, the
// readable-file rule, and the facts of one path (folder or not, parent, name, size); also
// showing a path in the file manager and opening a file with its application.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace lyrnox::documents {

// One element of a folder listing.
struct DirectoryEntry {
    std::string name;  // the file name, as text
    std::string path;  // the listed folder joined with the name, as text
    bool is_dir = false;
    bool readable = false;  // true for folders; the readable-file rule for files
};

// Whether the native side reads the file: its lower-cased extension is one of the known
// ones, or its whole lower-cased name is "makefile" or "dockerfile". Only the text is
// examined.
bool is_readable_path(std::string_view path);

// Name order: both names lower-cased by the Unicode lower-case mapping, then compared as
// UTF-8 bytes, a prefix before the longer name. Whether a sorts before b.
bool compare_names_ignore_case(std::string_view a, std::string_view b);

// Folders first, then the name order.
bool compare_entries_dirs_first(const DirectoryEntry& a, const DirectoryEntry& b);

// The sorted names of the readable regular files directly inside `dir` (links followed).
std::expected<std::vector<std::string>, std::string> list_readable_files(const std::string& dir);

// One level of `dir`, folders first, each group in name order; symbolic links are left out.
std::expected<std::vector<DirectoryEntry>, std::string> list_directory_entries(
    const std::string& dir);

// Whether the path names an existing folder (links followed); never fails.
bool is_directory(const std::string& path);

// The path without its last component ("" for a bare name); "No parent directory" for a
// root or an empty path.
std::expected<std::string, std::string> get_parent_dir(std::string_view path);

// The last component when it is a name (a trailing separator is ignored); "No file name"
// for a root, an empty path, or one that ends in "." or "..".
std::expected<std::string, std::string> get_file_name(std::string_view path);

// The file's length from its metadata (links followed).
std::expected<std::uint64_t, std::string> get_file_size(const std::string& path);

// Shows a folder, or a file selected in its folder, in the file manager.
std::expected<void, std::string> reveal_in_file_manager(const std::string& path);

// Opens a regular file with the user's preferred application.
std::expected<void, std::string> open_with_system(const std::string& path);

}  // namespace lyrnox::documents
