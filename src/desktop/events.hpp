#pragma once

// Events between the page and the native side: which page handlers listen to which event in
// which window, the script that hands an event to them, and the "plugin:event|..." commands.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "desktop/plugin_table.hpp"

namespace lyrnox::desktop {

class EventListeners {
  public:
    // The page handler `handler` of the window listens to `event` (again, if it did).
    void listen(const std::string& event, std::uint64_t handler, std::string_view window_label);
    void unlisten(std::string_view event, std::uint64_t handler);

    // The script that hands the event with its JSON payload to the window's handlers of it;
    // empty when the window has none.
    std::string delivery_script(std::string_view event, std::string_view window_label,
                                std::string_view payload) const;

  private:
    // Event name -> handler id -> window label.
    std::map<std::string, std::map<std::uint64_t, std::string>, std::less<>> listeners_;
};

// Sends an event with its JSON payload to every window, or only to the window `target`.
using Emit = std::function<void(std::string_view event, std::string_view payload,
                                const std::string* target)>;

// Registers plugin:event|listen, unlisten, emit and emit_to.
void install_event_plugin(PluginTable& table, EventListeners& listeners, Emit emit);

}  // namespace lyrnox::desktop
