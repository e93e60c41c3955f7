/*
 * Holds UniqueFd's closing logic and opens files for reading: the descriptor opens non-blocking so
 * a FIFO without a writer does not stall, then is made blocking.
 */
#include "base/unique_fd.hpp"

#include <fcntl.h>
#include <unistd.h>

namespace lyrnox::base {

void UniqueFd::reset(int fd) {
    // Closing before taking the new value keeps the old descriptor from leaking.
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = fd;
}

Result<UniqueFd> open_for_reading(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.valid())
        return std::unexpected(Error::last_os_error());
    if (const int flags = ::fcntl(fd.get(), F_GETFL); flags >= 0)
        ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

}  // namespace lyrnox::base
