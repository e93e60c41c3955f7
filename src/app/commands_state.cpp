#include "app/commands.hpp"

namespace lyrnox::app {

void register_state_commands(Dispatcher& /*dispatcher*/) {}

}  // namespace lyrnox::app
