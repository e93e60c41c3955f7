/*
 * Fills a dispatcher with every module's commands, one registration call per module, and lets the
 * terminal module add its managed objects.
 */
#include "app/commands.hpp"

namespace lyrnox::app {

void register_all_commands(Dispatcher& dispatcher) {
    register_state_commands(dispatcher);
    register_workspace_commands(dispatcher);
    register_text_commands(dispatcher);
    register_office_commands(dispatcher);
    register_terminal_commands(dispatcher);
}

void manage_application_objects(ManagedObjects& objects) {
    manage_terminal_objects(objects);
}

}  // namespace lyrnox::app
