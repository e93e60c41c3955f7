#include "app/run.hpp"

namespace lyrnox::app {

void close_terminal_on_destroy(const WindowRef& /*window*/, const WindowEvent& event,
                               const ManagedState& /*state*/) {
    if (event.kind != WindowEventKind::Destroyed)
        return;
    // The terminal manager's shutdown (take the live session out and stop it) goes here.
}

}  // namespace lyrnox::app
