#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lyrnox::terminal {

// A shell of the built-in table whose program was found.
struct ShellCandidate {
    std::string program;  // as find_in_path gave it
    std::vector<std::string> args;
    std::string id;
    std::string label;
};

// One element of terminal_list_shells.
struct ShellInfo {
    std::string id;
    std::string label;
    bool is_default = false;
};

// One row of the built-in shell table.
struct ShellTableRow {
    std::string_view id;
    std::string_view label;
    std::string_view program;
    std::vector<std::string_view> args;
};

// The shells this program knows, in the order they are offered.
const std::vector<ShellTableRow>& shell_table();

// The table's shells whose program is found along PATH, in table order; searched afresh
// on every call.
std::vector<ShellCandidate> available_shells();

// The available shells as the interface lists them; the first one is the default.
std::vector<ShellInfo> list_shells();

}  // namespace lyrnox::terminal
