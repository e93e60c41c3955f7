#include "app/commands.hpp"

namespace lyrnox::app {

void register_terminal_commands(Dispatcher& /*dispatcher*/) {}

}  // namespace lyrnox::app

namespace lyrnox::app {

void manage_terminal_state(ManagedState& /*state*/) {}

}  // namespace lyrnox::app
