#pragma once

namespace lyrnox::desktop {

// Assembles the application on the framework (the dialog plugin, the managed state, the
// window-event listener, the command handler, the application context built on its own
// thread) and runs it until the window is closed. Every failure on the way ends the process
// with exit code 101 after a line on standard error.
void run();

}  // namespace lyrnox::desktop
