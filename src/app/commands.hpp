#pragma once

#include "app/dispatcher.hpp"

// Each module's commands are registered by one function; register_all_commands calls them all.
namespace lyrnox::app {

// load_state, save_state
void register_state_commands(Dispatcher& dispatcher);
// listings and file facts, binary reads, local resources, export, reveal/open, write_codex_context
void register_workspace_commands(Dispatcher& dispatcher);
// read_text_document, read_file, read_text_segment
void register_text_commands(Dispatcher& dispatcher);
// read_office_document
void register_office_commands(Dispatcher& dispatcher);
// terminal_list_shells, terminal_create, terminal_write, terminal_resize, terminal_close
void register_terminal_commands(Dispatcher& dispatcher);
// Puts the terminal manager among the managed objects.
void manage_terminal_objects(ManagedObjects& objects);

}  // namespace lyrnox::app
