#pragma once

// Looking programs up along PATH, the way the shell list needs it.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lyrnox::platform {

// The number of components of a path: the root, a leading ".", and each name count one
// each ("/usr/bin/bash" has 4, "./bash" 2, "bash" 1); repeated separators, inner "."
// parts and a trailing separator add none.
std::size_t path_component_count(std::string_view path);

// Whether the path names an existing file that is not a folder, links followed; any error
// counts as no. A folder on PATH that bears a program's name is not that program.
bool names_file(const std::string& path);

// The directories of a PATH value, split at ':'. An empty part stands for the current
// directory and is given as ".".
std::vector<std::string> split_path_list(std::string_view value);

// The directory joined with the name ("/usr/bin" + "bash" gives "/usr/bin/bash").
std::string join_path(std::string_view directory, std::string_view name);

// The path to start for a program name: a name of two or more components that names a file
// is taken as given; otherwise the first directory of PATH holding a file of that name, in
// PATH's order.
// Nothing when PATH is not set or no directory holds it. PATH is read on every call.
std::optional<std::string> find_in_path(std::string_view name);

}  // namespace lyrnox::platform
