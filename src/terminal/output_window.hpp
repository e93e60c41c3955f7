#pragma once

// Flow control for a session's output. The output thread counts what it sent and waits
// before its next read while a bound of it has not yet been taken up by the page (the
// emulator has parsed it). A program that prints faster than the page can show then fills
// the terminal's own buffer and is held there by the kernel, instead of piling its output
// up in the page.

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace lyrnox::terminal {

// The output of a session that may be on its way to the page at once. It bounds how long the
// screen goes on after the program stops (Ctrl+C): a flood of short lines is parsed at a few
// hundred KiB a second on a slow machine.
inline constexpr std::size_t kMaxOutputInFlight = 256 * 1024;

class OutputWindow {
  public:
    explicit OutputWindow(std::size_t limit = kMaxOutputInFlight) : limit_(limit) {}

    // Waits while `limit` bytes or more are in flight, until enough are taken up or the
    // window is opened for good.
    void wait_for_room();
    void sent(std::size_t bytes);
    // The page took up `bytes` of what was sent (any thread).
    void taken_up(std::size_t bytes);
    // Nothing waits from now on: the session was stopped and its remaining output is no
    // longer paced by the page.
    void open();

    std::size_t in_flight() const;

  private:
    const std::size_t limit_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t in_flight_ = 0;  // guarded by mutex_
    bool open_ = false;          // guarded by mutex_
};

}  // namespace lyrnox::terminal
