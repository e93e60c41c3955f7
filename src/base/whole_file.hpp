#pragma once

// Reading a whole file into memory, bounded.

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.hpp"

namespace lyrnox::base {

struct WholeFileOptions {
    // The most bytes the caller takes. A file holding more fails with EFBIG, found after
    // reading at most limit + 1 bytes, so a file that grows while it is read (or a device
    // that never ends) costs no more memory than that.
    std::uint64_t limit = UINT64_MAX;
    // Refuse anything that is not a regular file (a FIFO, a device, a socket) before
    // reading a byte; the error is a text saying what the path is.
    bool regular_only = false;
};

// The file's bytes. Failures: the system's error number of the step that failed (ENOENT,
// EACCES, EISDIR, ...), EFBIG past the limit, or the text for a file that is not regular.
Result<std::string> read_whole_file(const std::string& path, WholeFileOptions options = {});
Result<std::vector<std::uint8_t>> read_whole_file_bytes(const std::string& path,
                                                        WholeFileOptions options = {});

}  // namespace lyrnox::base
