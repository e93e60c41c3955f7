/*
 * Registers load_state and save_state. The save_state argument is read as a record by
 * read_save_state_request, and an AppState answer is written by write_app_state.
 */
#include "app/commands.hpp"
#include "app/state_store.hpp"

namespace lyrnox::app {

template <>
struct JsonAnswer<AppState> {
    static void write(JsonWriter& out, const AppState& state) { write_app_state(out, state); }
};

void register_state_commands(Dispatcher& dispatcher) {
    dispatcher.add("load_state", [] { return load_state(); });
    dispatcher.add(
        "save_state", [](SaveStateRequest request) { return save_state(request); },
        arg::Record<SaveStateRequest>{"state", &read_save_state_request});
}

}  // namespace lyrnox::app
