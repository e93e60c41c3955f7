#pragma once

// The file-dialog plugin: the folder and file picker, the save dialog and the message, ask and
// confirm dialogs, each modal over the calling window; the answer comes when the user closes
// the dialog.

#include "desktop/plugin_table.hpp"

namespace lyrnox::desktop {

// Registers plugin:dialog|open, save, message, ask and confirm.
void install_dialog_plugin(PluginTable& table);

}  // namespace lyrnox::desktop
