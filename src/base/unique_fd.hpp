#pragma once

#include <string>
#include <utility>

#include "base/error.hpp"

namespace lyrnox::base {

// An owned file descriptor, closed when released.
class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other)
            reset(std::exchange(other.fd_, -1));
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Gives up ownership without closing.
    int release() { return std::exchange(fd_, -1); }
    // Closes the held descriptor (if any) and holds `fd` instead.
    void reset(int fd = -1);

  private:
    int fd_ = -1;
};

// Opens a file read-only, without waiting on a FIFO that has no writer (reads then block as
// usual). The error is the system's error number.
Result<UniqueFd> open_for_reading(const std::string& path);

}  // namespace lyrnox::base
