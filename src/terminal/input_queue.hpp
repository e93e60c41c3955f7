#pragma once

// A session's keyboard input on its way to the shell. The command thread only appends to an
// ordered queue; a writer thread of the session's own hands the bytes to the pseudo terminal
// as the program takes them up. A program that stops reading therefore holds up its own
// input and nothing else, and a queue that is closed (the shell ended, the session stopped)
// drops what is still pending without waiting for anyone.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "base/error.hpp"
#include "platform/pty.hpp"

namespace lyrnox::terminal {

struct InputQueueState;

// The input a session holds for a program that does not read it, at most.
inline constexpr std::size_t kMaxPendingInput = 16 * 1024 * 1024;

class InputQueue {
  public:
    // Starts the writer thread, which owns `writer` from then on.
    static base::Result<InputQueue> start(platform::PtyWriter writer,
                                          std::size_t limit = kMaxPendingInput);

    InputQueue(InputQueue&&) noexcept = default;
    InputQueue& operator=(InputQueue&& other) noexcept;
    InputQueue(const InputQueue&) = delete;
    InputQueue& operator=(const InputQueue&) = delete;
    // Closes the queue.
    ~InputQueue();

    // Appends the bytes behind everything appended before; never waits for the program.
    // Fails when the bytes would take the pending input past the limit (nothing is
    // appended then), or once a write to the terminal failed (that failure, from then on).
    base::Result<void> push(std::span<const std::uint8_t> bytes);

    // The bytes appended and not yet taken by the terminal.
    std::size_t pending() const;

    // Drops the pending input and lets the writer thread end, which closes its handle on the
    // input; waits for nothing.
    void close();

  private:
    explicit InputQueue(std::shared_ptr<InputQueueState> state) : state_(std::move(state)) {}

    std::shared_ptr<InputQueueState> state_;
};

}  // namespace lyrnox::terminal
