#pragma once

#include "app/dispatcher.hpp"

namespace lyrnox::desktop {

// Commands that only the test build of the window registers, for the end-to-end tests of the
// framework itself: `e2e_channel_burst` sends `count` messages {"index": i} over the channel
// `onEvent` from a thread of its own.
void register_automation_commands(app::Dispatcher& dispatcher);

}  // namespace lyrnox::desktop
