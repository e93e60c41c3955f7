#include "app/commands.hpp"

namespace lyrnox::app {

void register_workspace_commands(Dispatcher& /*dispatcher*/) {}

}  // namespace lyrnox::app
