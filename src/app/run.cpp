#include "app/run.hpp"

#include "base/error.hpp"
#include "terminal/terminal_manager.hpp"

namespace lyrnox::app {

void close_terminal_on_destroy(const WindowRef& /*window*/, const WindowEvent& event,
                               const ManagedObjects& objects) {
    if (event.kind != WindowEventKind::Destroyed)
        return;
    auto* manager = objects.try_get<terminal::TerminalManager>();
    if (manager == nullptr) {
        // run registers the manager before any window exists: this is a programming error.
        base::fatal_exit("state not managed: lyrnox::terminal::TerminalManager");
    }
    // Takes the live session out and stops it: its shell is killed, its handles released.
    terminal::close_terminal_on_destroy(*manager);
}

}  // namespace lyrnox::app
