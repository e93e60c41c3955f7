#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace lyrnox::terminal {

// The text without leading and trailing Unicode white space (the White_Space property).
std::string_view trim_unicode_white_space(std::string_view text);

// The user's home folder: $HOME when set and not empty, else the password database's entry;
// empty when neither gives one.
std::string user_home_folder();

// The shell's working directory for a requested cwd: cwd as given unless it is empty or
// blank, in which case the home folder (or "."); it must be an existing directory and is
// answered canonical (absolute, links resolved). The error is the command's message.
std::expected<std::string, std::string> resolve_working_directory(std::string_view cwd);

}  // namespace lyrnox::terminal
