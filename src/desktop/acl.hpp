#pragma once

// The run-time access authority: which built-in ("plugin:") commands a window may call,
// resolved at build time from the permission manifests and capabilities in config/.

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace lyrnox::desktop {

struct PermissionSet {
    std::string identifier;
    std::vector<std::string> permissions;
};

struct Permission {
    std::string identifier;  // "allow-set-title"
    std::vector<std::string> allow;
    std::vector<std::string> deny;
};

struct Manifest {
    std::string name;  // "core:window"
    std::vector<Permission> permissions;
    std::vector<PermissionSet> sets;
};

// One resolved entry: the window label patterns it is granted to (wildcards '*' and '?'),
// for pages the application serves itself only, without webview restriction or scope.
struct ResolvedCommand {
    std::vector<std::string> windows;
    bool local_only = true;
};

class RuntimeAuthority {
  public:
    std::map<std::string, Manifest, std::less<>> manifests;
    std::map<std::string, ResolvedCommand, std::less<>> allowed;
    std::map<std::string, ResolvedCommand, std::less<>> denied;
    // Whether the application's own commands go through the check as well.
    bool app_commands_have_acl = false;

    // Succeeds when `window` may call `command` from a page of the application's own origin
    // (`local`); else fails with the refusal text.
    base::Result<void> check(std::string_view command, std::string_view window, bool local) const;
};

// "Command <command> not allowed by ACL".
std::string acl_refusal(std::string_view command);

// Wildcard match of a window label: '*' any run of characters, '?' one character.
bool window_pattern_matches(std::string_view pattern, std::string_view label);

inline constexpr std::string_view kPluginPrefix = "plugin:";

}  // namespace lyrnox::desktop
