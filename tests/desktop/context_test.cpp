/*
 * Checks the application context built from the embedded assets, covering identity, the main
 * window, the content security policy, the permission manifests and the access check that follows
 * from them. context() builds it once, and every test shares that one object. The grant tests
 * compare the resolved allow map with the manifests it came from. The Acl tests check
 * RuntimeAuthority::check both on the built authority and on one filled in by hand.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "desktop/acl.hpp"
#include "desktop/context.hpp"

namespace lyrnox::desktop {
namespace {

// The static is built on first use, and value() takes the context out of the build result.
const AppContext& context() {
    static const AppContext built = build_app_context(embedded_asset_record()).value();
    return built;
}

TEST(AppContext, CarriesTheIdentityAndTheMainWindow) {
    const AppContext& c = context();
    EXPECT_EQ(c.package.product_name, "Lyrnox 0.5");
    EXPECT_EQ(c.package.version.text(), "0.5.35");
    EXPECT_EQ(c.package.package_name, "lyrnox");
    EXPECT_TRUE(c.package.authors.empty());
    EXPECT_TRUE(c.package.description.empty());
    EXPECT_EQ(c.identifier, "com.lyrnox.desktop");
    ASSERT_EQ(c.windows.size(), 1u);
    const WindowConfig& w = c.windows[0];
    EXPECT_EQ(w.label, "main");
    EXPECT_EQ(w.url, "index.html");
    // The window title equals the product name checked above.
    EXPECT_EQ(w.title, "Lyrnox 0.5");
    EXPECT_EQ(std::make_pair(w.width, w.height), std::make_pair(1100, 700));
    EXPECT_EQ(std::make_pair(w.min_width, w.min_height), std::make_pair(800, 500));
    EXPECT_FALSE(w.center);
    EXPECT_TRUE(w.resizable);
    EXPECT_TRUE(w.decorations);
    EXPECT_TRUE(w.drag_drop_enabled);
    EXPECT_FALSE(w.zoom_hotkeys_enabled);
    EXPECT_FALSE(w.use_https_scheme);
    EXPECT_EQ(c.dev_url, "http://localhost:1420/");
    EXPECT_EQ(c.frontend_dist, "../dist");
    EXPECT_EQ(c.bundle_icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                        "icons/128x128@2x.png", "icons/icon.icns",
                                                        "icons/icon.ico"}));
    // 4096 bytes is the 32 x 32 RGBA icon that the asset tests check.
    EXPECT_EQ(c.default_window_icon.size(), 4096u);
}

TEST(AppContext, PolicyKeepsEveryDirectiveAndAddsTheFrameworkHashToScripts) {
    const AppContext& c = context();
    // Each directive is looked for as a substring, so the policy may contain more directives and
    // more sources than these.
    for (const char* directive :
         {"default-src 'self' ",
          "connect-src lyrnox-ipc: lyrnox-ipc://localhost "
          "http://localhost:1420 ws://localhost:1420",
          "img-src 'self' lyrnox: lyrnox://localhost blob: data: https: http:",
          "style-src 'self' 'unsafe-inline'", "font-src 'self' data:", "frame-src 'self' blob:",
          "object-src 'none'", "base-uri 'none'", "form-action 'none'"})
        EXPECT_NE(c.content_security_policy.find(directive), std::string::npos) << directive;
    ASSERT_EQ(c.assets.global_script_hashes.size(), 1u);
    const std::string& hash = c.assets.global_script_hashes[0];
    // "'sha256-" is 8 characters, a SHA-256 digest in base64 is 44, and the closing quote is 1,
    // which gives 53.
    EXPECT_EQ(hash.size(), 53u);
    EXPECT_TRUE(hash.starts_with("'sha256-"));
    const std::string page = c.page_policy("/index.html");
    // The page listed no hashes of its own, so its script-src holds 'self' and the one global
    // hash, which the ';' shows is the last source.
    EXPECT_NE(page.find("script-src 'self' " + hash + ";"), std::string::npos) << page;
    EXPECT_EQ(page.find("'unsafe-eval'"), std::string::npos);
}

// Every allowed key has the form "plugin:<name>|<command>", is limited to the window "main" and is
// marked local_only.
TEST(Grants, ResolveToTheNinetyThreeDefaultCommandsOfMain) {
    const RuntimeAuthority& authority = context().authority;
    EXPECT_EQ(authority.allowed.size(), 93u);
    EXPECT_TRUE(authority.denied.empty());
    EXPECT_FALSE(authority.app_commands_have_acl);
    std::map<std::string, int> per_plugin;
    for (const auto& [key, entry] : authority.allowed) {
        ASSERT_TRUE(key.starts_with("plugin:")) << key;
        ASSERT_NE(key.find('|'), std::string::npos) << key;
        // "plugin:" is 7 characters, so for "plugin:dialog|open" the '|' sits at 13 and substr(7,
        // 6) gives "dialog".
        ++per_plugin[key.substr(7, key.find('|') - 7)];
        EXPECT_EQ(entry.windows, std::vector<std::string>{"main"}) << key;
        EXPECT_TRUE(entry.local_only) << key;
    }
    // The counts add up to 93, the size of the allow map.
    EXPECT_EQ(per_plugin, (std::map<std::string, int>{{"app", 7},
                                                      {"dialog", 5},
                                                      {"event", 4},
                                                      {"image", 5},
                                                      {"menu", 22},
                                                      {"path", 8},
                                                      {"resources", 1},
                                                      {"tray", 11},
                                                      {"webview", 4},
                                                      {"window", 26}}));
    for (const char* key :
         {"plugin:dialog|open", "plugin:dialog|save", "plugin:dialog|message", "plugin:dialog|ask",
          "plugin:dialog|confirm", "plugin:event|listen", "plugin:event|unlisten",
          "plugin:app|bundle_type", "plugin:window|internal_toggle_maximize",
          "plugin:menu|set_as_help_menu_for_nsapp"})
        EXPECT_TRUE(authority.allowed.contains(key)) << key;
    // These commands exist in the manifests but are left out of the default sets, so they stay
    // outside the grants.
    for (const char* key : {"plugin:window|set_title", "plugin:window|close", "plugin:app|app_hide",
                            "plugin:webview|print"})
        EXPECT_FALSE(authority.allowed.contains(key)) << key;
    // The map is ordered by key.
    EXPECT_EQ(authority.allowed.begin()->first, "plugin:app|bundle_type");
}

// Each manifest holds an allow- and a deny- permission for each of its commands. The default sets
// of the nine core: manifests hold 88 entries and dialog's holds 5, together the 93 allowed keys.
TEST(Grants, ManifestsHoldEveryCommandTwiceAndTheirDefaultSets) {
    const RuntimeAuthority& authority = context().authority;
    ASSERT_EQ(authority.manifests.size(), 11u);
    // Each pair is the number of commands and then the size of the default set.
    const std::map<std::string, std::pair<std::size_t, std::size_t>> expected = {
        {"core", {0, 9}},           {"core:app", {14, 7}},   {"core:event", {4, 4}},
        {"core:image", {5, 5}},     {"core:menu", {22, 22}}, {"core:path", {8, 8}},
        {"core:resources", {1, 1}}, {"core:tray", {11, 11}}, {"core:webview", {18, 4}},
        {"core:window", {76, 26}},  {"dialog", {5, 5}}};
    std::size_t permissions = 0;
    for (const auto& [name, counts] : expected) {
        auto found = authority.manifests.find(name);
        ASSERT_NE(found, authority.manifests.end()) << name;
        const Manifest& manifest = found->second;
        EXPECT_EQ(manifest.permissions.size(), 2 * counts.first) << name;
        permissions += manifest.permissions.size();
        auto set = std::find_if(manifest.sets.begin(), manifest.sets.end(),
                                [](const PermissionSet& s) { return s.identifier == "default"; });
        ASSERT_NE(set, manifest.sets.end()) << name;
        EXPECT_EQ(set->permissions.size(), counts.second) << name;
        // An allow- permission lists one command under allow and none under deny, and a deny-
        // permission the reverse.
        for (const Permission& permission : manifest.permissions) {
            const bool allow = permission.identifier.starts_with("allow-");
            EXPECT_EQ(permission.allow.size(), allow ? 1u : 0u) << permission.identifier;
            EXPECT_EQ(permission.deny.size(), allow ? 0u : 1u) << permission.identifier;
        }
    }
    // The commands add up to 164, and two permissions each gives 328.
    EXPECT_EQ(permissions, 328u);
    // The permission identifier is in kebab case, while the command it allows keeps its
    // underscore.
    const auto& app = authority.manifests.at("core:app").permissions;
    EXPECT_TRUE(std::any_of(app.begin(), app.end(), [](const Permission& p) {
        return p.identifier == "allow-bundle-type" && p.allow[0] == "bundle_type";
    }));
}

TEST(Acl, RefusesBuiltInCommandsOutsideTheGrantsWithTheirKey) {
    const RuntimeAuthority& authority = context().authority;
    struct Case {
        const char* command;
        const char* window;
        bool local;
        bool allowed;
    };
    for (const Case& c : {
             Case{"plugin:dialog|open", "main", true, true},
             Case{"plugin:dialog|message", "main", true, true},
             Case{"plugin:window|set_title", "main", true, false},
             Case{"plugin:dialog|open", "other", true, false},
             Case{"plugin:dialog|open", "main", false, false},
             Case{"plugin:dialog|Open", "main", true, false},
             Case{"plugin:unknown|thing", "main", true, false},
             Case{"plugin:", "main", true, false},
             // The application's own commands declare no permissions and always pass.
             Case{"read_text_segment", "main", true, true},
             Case{"load_state", "other", false, true},
             Case{"no_such_command", "main", true, true},
         }) {
        // A refusal holds the text of acl_refusal for the command key. The lowercase and uppercase
        // cases show that keys must match exactly.
        auto checked = authority.check(c.command, c.window, c.local);
        EXPECT_EQ(checked.has_value(), c.allowed) << c.command << " " << c.window;
        if (!checked) {
            EXPECT_EQ(checked.error().message(),
                      std::string("Command ") + c.command + " not allowed by ACL");
        }
    }
    EXPECT_EQ(acl_refusal("plugin:window|set_size"),
              "Command plugin:window|set_size not allowed by ACL");
}

// Entries are {window patterns, local_only}. A command denied for a window fails there even though
// an allow pattern also matches it.
TEST(Acl, DenyWinsAndWindowPatternsMatchWithWildcards) {
    RuntimeAuthority authority;
    authority.allowed["plugin:window|title"] = {{"main-*"}, true};
    authority.allowed["plugin:window|theme"] = {{"main-*"}, true};
    authority.denied["plugin:window|theme"] = {{"main-2"}, true};
    EXPECT_TRUE(authority.check("plugin:window|title", "main-1", true));
    EXPECT_FALSE(authority.check("plugin:window|title", "main", true));
    EXPECT_TRUE(authority.check("plugin:window|theme", "main-1", true));
    EXPECT_FALSE(authority.check("plugin:window|theme", "main-2", true));

    struct Case {
        const char* pattern;
        const char* label;
        bool matches;
    };
    // '*' matches any run of characters, including an empty one, and '?' matches exactly one.
    // "*a*b" on "xaxab" shows that a '*' must match past the first 'a'. An empty pattern matches
    // only an empty label.
    for (const Case& c :
         {Case{"main", "main", true}, Case{"main", "mainx", false}, Case{"main", "mai", false},
          Case{"*", "", true}, Case{"*", "abc", true}, Case{"a*c", "abbbc", true},
          Case{"a*c", "abbb", false}, Case{"?ain", "main", true}, Case{"*a*b", "xaxab", true},
          Case{"", "", true}, Case{"", "a", false}})
        EXPECT_EQ(window_pattern_matches(c.pattern, c.label), c.matches)
            << c.pattern << " / " << c.label;
}

TEST(AppContext, VersionsParseStrictly) {
    EXPECT_EQ(parse_version("0.5.35")->text(), "0.5.35");
    EXPECT_EQ(parse_version("10.0.1")->major, 10u);
    // A version must be exactly three dot-separated numbers with no leading zero, sign or suffix,
    // and the error repeats the rejected input after "invalid version ".
    for (const char* bad : {"", "0.5", "0.5.35.1", "0.05.1", "a.b.c", "1..2", "-1.0.0", "1.0.0-"}) {
        auto parsed = parse_version(bad);
        ASSERT_FALSE(parsed) << bad;
        EXPECT_EQ(parsed.error().message(), std::string("invalid version ") + bad);
    }
}

}  // namespace
}  // namespace lyrnox::desktop
