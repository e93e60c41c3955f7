#pragma once

// The framework's read-only built-in commands: plugin:app (the application's identity),
// plugin:window (the calling window, its monitors, the pointer) and plugin:webview (its web
// view). Sizes and positions are in physical pixels.

#include "desktop/plugin_table.hpp"

namespace lyrnox::desktop {

void install_app_plugin(PluginTable& table);
void install_window_plugin(PluginTable& table);
void install_webview_plugin(PluginTable& table);

}  // namespace lyrnox::desktop
