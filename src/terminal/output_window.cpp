#include "terminal/output_window.hpp"

#include <algorithm>
#include <utility>

namespace lyrnox::terminal {

OutputWindow::OutputWindow(OutputWindowBounds bounds, std::function<Clock::time_point()> now)
    : bounds_(bounds), now_(std::move(now)), limit_(bounds.least), period_start_(now_()) {}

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
        period_bytes_ += bytes;
        const Clock::time_point now = now_();
        const Clock::duration elapsed = now - period_start_;
        if (elapsed >= bounds_.period) {
            // A period that began in a pause measures a slow page: the window starts small
            // after every pause and grows within a few periods of a flood.
            const double per_backlog = static_cast<double>(period_bytes_) *
                                       static_cast<double>(bounds_.backlog.count()) /
                                       static_cast<double>(elapsed.count());
            limit_ = std::clamp(static_cast<std::size_t>(per_backlog), bounds_.least, bounds_.most);
            period_start_ = now;
            period_bytes_ = 0;
        }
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

std::size_t OutputWindow::limit() const {
    std::lock_guard lock(mutex_);
    return limit_;
}

}  // namespace lyrnox::terminal
