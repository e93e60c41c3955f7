#pragma once

// The built-in ("plugin:<name>|<command>") commands of the window, in one table: each plugin
// registers its commands by name, and a page call finds its handler here after the access
// check, the way the application's own commands are found in app::Dispatcher.

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/dispatcher.hpp"

namespace lyrnox::desktop {

class Window;

// Sends the answer of one page call; may be kept and called later (once), on the main thread.
using Reply = std::function<void(app::InvokeAnswer)>;

struct PluginCall {
    std::string_view command;  // the part after "plugin:<name>|"
    const nlohmann::json& args;
    Window& window;
    Reply reply;
};

// An answer of JSON text, and a rejection.
app::InvokeAnswer json_answer(std::string json);
app::InvokeAnswer rejected(std::string text);

class PluginTable {
  public:
    // Serves the call, now or later through call.reply.
    using Handler = std::function<void(PluginCall& call)>;

    // Registers "plugin:<plugin>|<command>".
    void add(std::string_view plugin, std::string_view command, Handler handler);

    // Whether any command of the plugin is registered.
    bool has_plugin(std::string_view plugin) const;

    // The handler of the plugin's command; null when there is none.
    const Handler* find(std::string_view plugin, std::string_view command) const;

  private:
    std::map<std::string, std::map<std::string, Handler, std::less<>>, std::less<>> plugins_;
};

}  // namespace lyrnox::desktop
