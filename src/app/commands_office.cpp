#include "app/commands.hpp"

namespace lyrnox::app {

void register_office_commands(Dispatcher& /*dispatcher*/) {}

}  // namespace lyrnox::app
