/*
 * Keeps the built-in table's shells whose program is found along PATH, in table order, and turns
 * them into the entries the interface lists, where the first one found is the default.
 */
#include "terminal/shells.hpp"

#include "platform/shell_paths.hpp"

namespace lyrnox::terminal {

const std::vector<ShellTableRow>& shell_table() {
    // Built once on first use; each row's views point at string literals, so they stay valid for
    // the whole run.
    static const std::vector<ShellTableRow> table = {
        {"bash", "Bash", "bash", {}},    {"zsh", "Zsh", "zsh", {}},
        {"fish", "Fish", "fish", {}},    {"pwsh", "PowerShell 7", "pwsh", {"-NoLogo"}},
        {"sh", "POSIX shell", "sh", {}},
    };
    return table;
}

std::vector<ShellCandidate> available_shells() {
    std::vector<ShellCandidate> found;
    for (const auto& row : shell_table()) {
        auto program = platform::find_in_path(row.program);
        if (!program)
            continue;
        ShellCandidate candidate;
        candidate.program = std::move(*program);
        // Copies the table's views into owned strings, since the candidate outlives no table row
        // but is moved around freely.
        candidate.args.assign(row.args.begin(), row.args.end());
        candidate.id = row.id;
        candidate.label = row.label;
        found.push_back(std::move(candidate));
    }
    return found;
}

std::vector<ShellInfo> list_shells() {
    std::vector<ShellInfo> shells;
    for (auto& candidate : available_shells()) {
        shells.push_back(
            {std::move(candidate.id), std::move(candidate.label), /*is_default=*/shells.empty()});
    }
    return shells;
}

}  // namespace lyrnox::terminal
