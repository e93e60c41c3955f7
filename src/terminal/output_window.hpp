#pragma once

// Flow control for a session's output. The output thread counts what it sent and waits
// before its next read while its window is full: while output it sent has not yet been taken
// up by the page (the emulator has parsed it). A program that prints faster than the page can
// show then fills the terminal's own buffer and is held there by the kernel, instead of
// piling its output up in the page.
//
// The window is measured in time: it holds what the page took up in kOutputBacklog at the
// pace it took output up lately. A page that parses a flood of short lines slowly keeps a
// small window, so that the screen stops soon after Ctrl+C; plain text, which the page parses
// many times faster, gets a window large enough that the page is not left waiting for more
// output while an acknowledgement travels back to the output thread. The backlog is short:
// what is in flight is alive in the page whenever its collector runs, and each time it is kept
// on until the next full collection, so a long backlog swells the page during a flood.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>

namespace lyrnox::terminal {

// The window while the page's pace is unknown or slow: the most that is in flight when the
// page takes nothing up.
inline constexpr std::size_t kMaxOutputInFlight = 64 * 1024;
// The window's ceiling however fast the page goes.
inline constexpr std::size_t kOutputInFlightCeiling = 4 * 1024 * 1024;
// How long the page may take to parse what is in flight, at its recent pace.
inline constexpr std::chrono::milliseconds kOutputBacklog{50};
// The page's pace is measured over periods of at least this long.
inline constexpr std::chrono::milliseconds kOutputPacePeriod{100};

// The window's bounds, and how the page's pace sets it between them.
struct OutputWindowBounds {
    std::size_t least = kMaxOutputInFlight;
    std::size_t most = kOutputInFlightCeiling;
    std::chrono::steady_clock::duration backlog = kOutputBacklog;
    std::chrono::steady_clock::duration period = kOutputPacePeriod;
};

class OutputWindow {
  public:
    using Clock = std::chrono::steady_clock;

    explicit OutputWindow(OutputWindowBounds bounds = {},
                          std::function<Clock::time_point()> now = Clock::now);

    // Waits while the window is full, until enough is taken up or the window is opened for
    // good.
    void wait_for_room();
    void sent(std::size_t bytes);
    // The page took up `bytes` of what was sent (any thread).
    void taken_up(std::size_t bytes);
    // Nothing waits from now on: the session was stopped and its remaining output is no
    // longer paced by the page.
    void open();

    std::size_t in_flight() const;
    // The window's present size.
    std::size_t limit() const;

  private:
    const OutputWindowBounds bounds_;
    const std::function<Clock::time_point()> now_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t in_flight_ = 0;       // guarded by mutex_
    bool open_ = false;               // guarded by mutex_
    std::size_t limit_;               // guarded by mutex_
    Clock::time_point period_start_;  // guarded by mutex_
    std::size_t period_bytes_ = 0;    // guarded by mutex_: taken up since period_start_
};

}  // namespace lyrnox::terminal
