/*
 * Keeps the built-in commands as a map of plugins, each holding a map of command names to
 * handlers, and makes the two kinds of answer a handler sends. Both maps compare with std::less<>,
 * so lookups take a string_view without building a string.
 */
#include "desktop/plugin_table.hpp"

namespace lyrnox::desktop {

app::InvokeAnswer json_answer(std::string json) {
    app::InvokeAnswer answer;
    answer.text = std::move(json);
    return answer;
}

app::InvokeAnswer rejected(std::string text) {
    app::InvokeAnswer answer;
    answer.status = app::InvokeAnswer::Status::Rejected;
    answer.text = std::move(text);
    return answer;
}

// Registering a command twice keeps the latest handler; a plugin's inner map is made with its
// first command.
void PluginTable::add(std::string_view plugin, std::string_view command, Handler handler) {
    auto found = plugins_.find(plugin);
    if (found == plugins_.end())
        found = plugins_.emplace(std::string(plugin), std::map<std::string, Handler, std::less<>>())
                    .first;
    found->second.insert_or_assign(std::string(command), std::move(handler));
}

bool PluginTable::has_plugin(std::string_view plugin) const {
    return plugins_.find(plugin) != plugins_.end();
}

const PluginTable::Handler* PluginTable::find(std::string_view plugin,
                                              std::string_view command) const {
    auto found = plugins_.find(plugin);
    if (found == plugins_.end())
        return nullptr;
    auto handler = found->second.find(command);
    // Points into the map's node, which later insertions do not move.
    return handler == found->second.end() ? nullptr : &handler->second;
}

}  // namespace lyrnox::desktop
