#pragma once

// Small file-system helpers shared by the commands: directory trees and whole-file writes.

#include <expected>
#include <string>
#include <string_view>

namespace lyrnox::platform {

// Creates the directory with every missing parent; an existing directory is no error. The
// error is the system's error number of the step that failed (a file in the way gives
// EEXIST).
std::expected<void, int> create_directories(const std::string& path);

// Creates or truncates the file (mode 0666 before the umask) and writes all of `content`;
// with `sync`, also waits until the data is on the disk. The error is the system's error
// number of the step that failed.
std::expected<void, int> write_whole_file(const std::string& path, std::string_view content,
                                          bool sync = false);

}  // namespace lyrnox::platform
