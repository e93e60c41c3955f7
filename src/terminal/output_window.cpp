#include "terminal/output_window.hpp"

#include <algorithm>

namespace lyrnox::terminal {

void OutputWindow::wait_for_room() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return open_ || in_flight_ < limit_; });
}

void OutputWindow::sent(std::size_t bytes) {
    std::lock_guard lock(mutex_);
    in_flight_ += bytes;
}

void OutputWindow::taken_up(std::size_t bytes) {
    {
        std::lock_guard lock(mutex_);
        // More than was sent can only come from a confused carrier; it never opens the
        // window beyond empty.
        in_flight_ -= std::min(bytes, in_flight_);
    }
    changed_.notify_all();
}

void OutputWindow::open() {
    {
        std::lock_guard lock(mutex_);
        open_ = true;
    }
    changed_.notify_all();
}

std::size_t OutputWindow::in_flight() const {
    std::lock_guard lock(mutex_);
    return in_flight_;
}

}  // namespace lyrnox::terminal
