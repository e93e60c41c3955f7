/*
 * Decides whether a window may call a command. The command's entries in the denied and allowed
 * tables are looked up and their window patterns matched against the label by glob. The call
 * passes only when an allowed entry matches and no denied one does.
 */
#include "desktop/acl.hpp"

#include <algorithm>

namespace lyrnox::desktop {

std::string acl_refusal(std::string_view command) {
    return "Command " + std::string(command) + " not allowed by ACL";
}

bool window_pattern_matches(std::string_view pattern, std::string_view label) {
    // Iterative glob with backtracking to the last '*'.
    std::size_t p = 0;
    std::size_t l = 0;
    std::size_t star = std::string_view::npos;
    std::size_t resume = 0;
    while (l < label.size()) {
        // A '?' or an equal character consumes one of each.
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == label[l])) {
            ++p;
            ++l;
        } else if (p < pattern.size() && pattern[p] == '*') {
            // Remembers the star and where the label stood, first letting the star match an empty
            // run.
            star = p++;
            resume = l;
        } else if (star != std::string_view::npos) {
            // After a mismatch the star takes one more label character and matching retries; e.g.
            // a*c against abxc retries at x, then at c, and matches.
            p = star + 1;
            l = ++resume;
        } else {
            return false;
        }
    }
    // Trailing stars match the empty rest, so main* matches main.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

base::Result<void> RuntimeAuthority::check(std::string_view command, std::string_view window,
                                           bool local) const {
    // Commands without the plugin: prefix pass unchecked unless app_commands_have_acl is set.
    if (!command.starts_with(kPluginPrefix) && !app_commands_have_acl)
        return {};
    auto granted = [&](const auto& table) {
        auto found = table.find(command);
        if (found == table.end())
            return false;
        const ResolvedCommand& entry = found->second;
        // A local-only entry counts only for pages of the application's own origin.
        if (entry.local_only && !local)
            return false;
        return std::any_of(entry.windows.begin(), entry.windows.end(),
                           [&](const std::string& p) { return window_pattern_matches(p, window); });
    };
    // A matching deny wins over any allow, and a command with no matching allow entry is refused.
    if (granted(denied) || !granted(allowed))
        return std::unexpected(acl_refusal(command));
    return {};
}

}  // namespace lyrnox::desktop
