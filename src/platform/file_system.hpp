#pragma once

// Small file-system helpers shared by the commands: directory trees and whole-file writes.

#include <string>
#include <string_view>

#include "base/error.hpp"
#include "base/unique_fd.hpp"

namespace lyrnox::platform {

// Creates the directory with every missing parent; an existing directory is no error. The
// error is the system's error of the step that failed (a file in the way gives EEXIST).
base::Result<void> create_directories(const std::string& path);

// Creates or truncates the file (mode 0666 before the umask) and writes all of `content`;
// with `sync`, also waits until the data is on the disk. The error is the system's error of
// the step that failed.
base::Result<void> write_whole_file(const std::string& path, std::string_view content,
                                    bool sync = false);

// Replaces the file with one holding `content`: written and synced under the name
// ".<name>.tmp" in the same folder (created anew, a stale one removed first), then renamed
// over the file, so that a failed write never leaves a truncated file behind and a crash
// leaves at most one temporary file. A link at the path is followed and the file it names
// is replaced, the link kept; the new file keeps the old one's permission bits. In a folder
// that takes no new file, a writable file is rewritten in place instead.
base::Result<void> replace_file(const std::string& path, std::string_view content);

// Writes all of `content` to the descriptor, again after a short write or an interruption.
base::Result<void> write_all(int fd, std::string_view content);

// Closes the file, with `sync` after waiting until its data is on the disk.
base::Result<void> finish_file(base::UniqueFd fd, bool sync);

}  // namespace lyrnox::platform
