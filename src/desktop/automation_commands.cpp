// GCC 12 sees the dispatcher's optional<Channel> argument slot as possibly uninitialised.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "desktop/automation_commands.hpp"

#include <thread>

namespace lyrnox::desktop {

// The handler moves its channel into a detached thread and returns Nothing at once, so sending may
// still run after the command has answered. A count of 3 sends {"index":0}, {"index":1} and
// {"index":2}; a count of 0 sends nothing.
void register_automation_commands(app::Dispatcher& dispatcher) {
    dispatcher.add(
        "e2e_channel_burst",
        [](std::uint64_t count, app::Channel channel) {
            std::thread([count, channel = std::move(channel)] {
                for (std::uint64_t i = 0; i < count; ++i)
                    channel.send("{\"index\":" + std::to_string(i) + "}");
            }).detach();
            return app::Nothing{};
        },
        app::arg::U64{"count"}, app::arg::ChannelRef{"onEvent"});
}

}  // namespace lyrnox::desktop
