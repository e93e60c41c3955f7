#include "app/run.hpp"

#include <cstdio>
#include <cstdlib>

#include "terminal/terminal_manager.hpp"

namespace lyrnox::app {

void close_terminal_on_destroy(const WindowRef& /*window*/, const WindowEvent& event,
                               const ManagedState& state) {
    if (event.kind != WindowEventKind::Destroyed)
        return;
    auto* manager = state.try_get<terminal::TerminalManager>();
    if (manager == nullptr) {
        // run registers the manager before any window exists: this is a programming error.
        std::fprintf(stderr, "state not managed: lyrnox::terminal::TerminalManager\n");
        std::fflush(stderr);
        std::_Exit(101);
    }
    // Takes the live session out and stops it: its shell is killed, its handles released.
    terminal::close_terminal_on_destroy(*manager);
}

}  // namespace lyrnox::app
