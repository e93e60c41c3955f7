/*
 * Finds the user's home folder and config folder, reading the environment on every call. For the
 * home folder the password database is the fallback, and the config folder is built on the home
 * folder.
 */
#include "platform/known_folders.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace lyrnox::platform {

std::optional<std::string> home_folder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        return std::string(home);
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when there is no limit, and then 16384 bytes are used.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr || found->pw_dir == nullptr || *found->pw_dir == '\0') {
        return std::nullopt;
    }
    return std::string(found->pw_dir);
}

std::optional<std::string> config_home_folder() {
    // A relative value is invalid under the base-directory rules and is ignored.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config == '/')
        return std::string(config);
    auto home = home_folder();
    if (!home)
        return std::nullopt;
    std::string folder = std::move(*home);
    // "/home/u" becomes "/home/u/.config", and "/" becomes "/.config".
    if (!folder.ends_with('/'))
        folder += '/';
    folder += ".config";
    return folder;
}

}  // namespace lyrnox::platform
