#include "app/commands.hpp"

namespace lyrnox::app {

void register_text_commands(Dispatcher& /*dispatcher*/) {}

}  // namespace lyrnox::app
