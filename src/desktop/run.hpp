#pragma once

#include "app/dispatcher.hpp"
#include "base/error.hpp"
#include "desktop/framework.hpp"

namespace lyrnox::desktop {

// What a build of the window adds to the application (the test build); the product adds
// nothing.
struct RunOptions {
    // Registers commands beside the application's own.
    void (*extra_commands)(app::Dispatcher& dispatcher) = nullptr;
    // Runs first on the context thread; its failure counts as the context's own.
    base::Result<void> (*before_context)() = nullptr;
    Hooks hooks;
};

// Assembles the application on the framework (the dialog plugin, the managed state, the
// window-event listener, the command handler, the application context built on its own
// thread) and runs it until the window is closed. Every failure on the way ends the process
// with exit code 101 after a line on standard error.
void run(RunOptions options = {});

}  // namespace lyrnox::desktop
