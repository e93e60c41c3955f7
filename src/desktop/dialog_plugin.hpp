#pragma once

// The file-dialog plugin: the folder and file picker, the save dialog and the message, ask and
// confirm dialogs, each modal over the calling window; the answer comes when the user closes
// the dialog.

#include <memory>

#include "desktop/framework.hpp"

namespace lyrnox::desktop {

std::unique_ptr<Plugin> make_dialog_plugin();

}  // namespace lyrnox::desktop
