#pragma once

// The application configuration as the build generates it from config/: plain constant data,
// turned into the application context by build_app_context.

#include <cstdint>
#include <span>
#include <string_view>

namespace lyrnox::desktop::config {

struct WindowData {
    std::string_view label;
    std::string_view url;
    std::string_view title;
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t min_width;
    std::uint32_t min_height;
    bool center;
    bool resizable;
    bool decorations;
    bool drag_drop_enabled;
    bool zoom_hotkeys_enabled;
    bool use_https_scheme;
};

struct PermissionSetData {
    std::string_view identifier;
    std::span<const std::string_view> permissions;
};

// One permission manifest: its commands (each gives "allow-<command>" and "deny-<command>")
// and its named permission sets.
struct ManifestData {
    std::string_view name;
    std::span<const std::string_view> commands;
    std::span<const PermissionSetData> sets;
};

// One command allowed by the capabilities, resolved at build time.
struct GrantData {
    std::string_view key;  // "plugin:<plugin>|<command>"
    std::span<const std::string_view> windows;
};

extern const std::string_view product_name;
extern const std::string_view version;
extern const std::string_view identifier;
extern const std::string_view package_name;
extern const std::string_view dev_url;
extern const std::string_view frontend_dist;
extern const std::string_view content_security_policy;
extern const std::span<const std::string_view> bundle_icons;
extern const std::span<const WindowData> windows;
extern const std::span<const ManifestData> manifests;
extern const std::span<const GrantData> allowed_commands;
extern const std::span<const GrantData> denied_commands;
// Whether the application declares permissions for its own commands.
extern const bool app_commands_have_acl;

}  // namespace lyrnox::desktop::config
