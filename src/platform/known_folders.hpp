#pragma once

// The user's folders as the freedesktop base-directory rules place them.

#include <optional>
#include <string>

namespace lyrnox::platform {

// The home folder: $HOME when set and not empty, else the password database's entry for
// the current user; nothing when neither gives one.
std::optional<std::string> home_folder();

// Where applications keep their per-user settings: $XDG_CONFIG_HOME when it is an absolute
// path, else "<home>/.config"; nothing when no home folder can be determined. The
// environment is read on every call.
std::optional<std::string> config_home_folder();

}  // namespace lyrnox::platform
