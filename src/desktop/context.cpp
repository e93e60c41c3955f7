/*
 * Turns the build-generated constants into an AppContext. It parses the version, checks window
 * labels and the development address, copies the windows and icons, and expands each manifest's
 * commands into allow and deny permissions next to the resolved grants. Versions are parsed
 * strictly as major.minor.patch. The policy served with each page is built by joining asset hashes
 * to script-src.
 */
#include "desktop/context.hpp"

#include <charconv>

#include "desktop/config_data.hpp"

namespace lyrnox::desktop {

std::string Version::text() const {
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

base::Result<Version> parse_version(std::string_view text) {
    auto invalid = [&] {
        return std::unexpected(base::Error("invalid version " + std::string(text)));
    };
    Version version;
    std::uint64_t* parts[] = {&version.major, &version.minor, &version.patch};
    std::string_view rest = text;
    for (std::size_t i = 0; i < 3; ++i) {
        std::size_t end = i < 2 ? rest.find('.') : rest.size();
        if (end == std::string_view::npos)
            return invalid();
        std::string_view digits = rest.substr(0, end);
        // No leading zeros, no sign, nothing but digits.
        if (digits.empty() || (digits.size() > 1 && digits[0] == '0'))
            return invalid();
        auto [ptr, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), *parts[i]);
        // from_chars stops at the first non-digit and reports overflow, so "1x" and values beyond
        // 64 bits are rejected.
        if (error != std::errc() || ptr != digits.data() + digits.size())
            return invalid();
        rest = i < 2 ? rest.substr(end + 1) : std::string_view();
    }
    return version;
}

// Global hashes come first, then those of the page whose path matches exactly; each is joined with
// a leading space.
std::string AppContext::page_policy(std::string_view page_path) const {
    std::string extra;
    for (const std::string& hash : assets.global_script_hashes)
        extra += " " + hash;
    for (const auto& [path, hashes] : assets.page_hashes)
        if (path == page_path)
            for (const std::string& hash : hashes)
                extra += " " + hash;
    std::string policy = content_security_policy;
    const std::string directive = "script-src";
    std::size_t at = policy.find(directive);
    if (at == std::string::npos || extra.empty())
        return policy;
    std::size_t end = policy.find(';', at);
    // The hashes go just before the ';' that ends the first script-src, or at the end of the
    // policy. "script-src 'self'; img-src *" with hash H becomes "script-src 'self' H; img-src *".
    // Without script-src or hashes, the policy is returned unchanged.
    policy.insert(end == std::string::npos ? policy.size() : end, extra);
    return policy;
}

namespace {

// A command open_file yields "allow-open-file", which allows open_file, and "deny-open-file",
// which denies it. Only the permission name swaps underscores for hyphens.
RuntimeAuthority build_authority() {
    RuntimeAuthority authority;
    for (const config::ManifestData& data : config::manifests) {
        Manifest manifest;
        manifest.name = std::string(data.name);
        for (std::string_view command : data.commands) {
            std::string name(command);
            for (char& c : name)
                if (c == '_')
                    c = '-';
            manifest.permissions.push_back({"allow-" + name, {std::string(command)}, {}});
            manifest.permissions.push_back({"deny-" + name, {}, {std::string(command)}});
        }
        for (const config::PermissionSetData& set : data.sets)
            manifest.sets.push_back(
                {std::string(set.identifier), {set.permissions.begin(), set.permissions.end()}});
        // emplace keeps the first manifest of a given name, and the grant tables below likewise
        // keep the first entry of a repeated key.
        authority.manifests.emplace(manifest.name, std::move(manifest));
    }
    auto fill = [](auto& table, std::span<const config::GrantData> grants) {
        for (const config::GrantData& grant : grants)
            table.emplace(std::string(grant.key),
                          ResolvedCommand{{grant.windows.begin(), grant.windows.end()}, true});
    };
    fill(authority.allowed, config::allowed_commands);
    fill(authority.denied, config::denied_commands);
    authority.app_commands_have_acl = config::app_commands_have_acl;
    return authority;
}

}  // namespace

base::Result<AppContext> build_app_context(AssetRecord assets) {
    AppContext context;
    context.package.product_name = std::string(config::product_name);
    context.package.version = TRY(parse_version(config::version));
    context.package.package_name = std::string(config::package_name);
    context.identifier = std::string(config::identifier);
    for (const config::WindowData& w : config::windows) {
        if (w.label.empty() || w.label.find_first_of("*?") != std::string_view::npos)
            return std::unexpected(base::Error("invalid window label " + std::string(w.label)));
        // The configured sizes are cast from unsigned 32-bit to int as they are copied.
        context.windows.push_back({std::string(w.label), std::string(w.url), std::string(w.title),
                                   static_cast<int>(w.width), static_cast<int>(w.height),
                                   static_cast<int>(w.min_width), static_cast<int>(w.min_height),
                                   w.center, w.resizable, w.decorations, w.drag_drop_enabled,
                                   w.zoom_hotkeys_enabled, w.use_https_scheme});
    }
    context.content_security_policy = std::string(config::content_security_policy);
    context.dev_url = std::string(config::dev_url);
    if (!context.dev_url.starts_with("http://") && !context.dev_url.starts_with("https://"))
        return std::unexpected(base::Error("invalid development address " + context.dev_url));
    context.frontend_dist = std::string(config::frontend_dist);
    context.bundle_icons.assign(config::bundle_icons.begin(), config::bundle_icons.end());
    context.default_window_icon = default_window_icon_rgba();
    context.assets = std::move(assets);
    context.authority = build_authority();
    return context;
}

base::Result<AppContext> context_thread_main(AssetRecord assets) {
    return build_app_context(std::move(assets));
}

}  // namespace lyrnox::desktop
