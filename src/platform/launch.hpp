#pragma once

// Starting programs the user sees (the file manager, a file's application) and forgetting
// about them: no shell is involved, nothing waits for them, and none is left as a zombie.

#include <string>
#include <vector>

#include "base/error.hpp"

namespace lyrnox::platform {

// Starts `program` (looked up along PATH when it has no '/') with the arguments, each passed
// as one argument vector entry, in a session of its own with its standard streams on
// /dev/null, and returns at once. A thread of ours reaps it when it ends. The error is the
// system's error of the failed start (a missing program gives ENOENT).
base::Result<void> start_detached(const std::string& program,
                                  const std::vector<std::string>& arguments);

// Shows a folder in the file manager, or a file selected in its folder: through the
// org.freedesktop.FileManager1 D-Bus interface of the session bus when a file manager
// offers it, else by starting xdg-open on the folder. The path must exist. The error is the
// system's error of the failed start.
base::Result<void> show_in_file_manager(const std::string& path, bool is_folder);

// Opens a file with the user's preferred application through xdg-open. The error is the
// system's error of the failed start.
base::Result<void> open_with_default_application(const std::string& path);

}  // namespace lyrnox::platform
