#pragma once

// The application context: everything the framework needs before it opens the window,
// fixed at build time (identity, the window, the content security policy, the icons, the
// access authority and the embedded interface).

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "desktop/acl.hpp"
#include "desktop/assets.hpp"

namespace lyrnox::desktop {

struct Version {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::string text() const;
};

struct PackageInfo {
    std::string product_name;
    Version version;
    std::vector<std::string> authors;
    std::string description;
    std::string package_name;
};

struct WindowConfig {
    std::string label;
    std::string url;
    std::string title;
    int width = 800;
    int height = 600;
    int min_width = 0;
    int min_height = 0;
    bool center = false;
    bool resizable = true;
    bool decorations = true;
    bool drag_drop_enabled = true;
    bool zoom_hotkeys_enabled = false;
    bool use_https_scheme = false;
};

struct AppContext {
    PackageInfo package;
    std::string identifier;
    std::vector<WindowConfig> windows;
    // The policy of the configuration, before the asset record's hashes are added.
    std::string content_security_policy;
    std::string dev_url;
    std::string frontend_dist;
    std::vector<std::string> bundle_icons;
    std::span<const std::uint8_t> default_window_icon;  // 32x32 RGBA
    AssetRecord assets;
    RuntimeAuthority authority;

    // The policy served with a page: the configured one with the framework's script hashes
    // and the page's own hashes joined to script-src.
    std::string page_policy(std::string_view page_path) const;
};

// "0.5.35" as a semantic version; fails with "invalid version <text>" for anything else.
base::Result<Version> parse_version(std::string_view text);

// Builds the context from the generated configuration and the embedded-asset record; fails
// on a configuration value the window cannot use (the version, a window label, the
// development address).
base::Result<AppContext> build_app_context(AssetRecord assets);

// The body of the context thread: builds the context from the record moved into it.
base::Result<AppContext> context_thread_main(AssetRecord assets);

}  // namespace lyrnox::desktop
