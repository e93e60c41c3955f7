#include "terminal/input_queue.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/unique_fd.hpp"

namespace lyrnox::terminal {

// Shared by a queue's handle and its writer thread.
struct InputQueueState {
    InputQueueState(std::size_t max_pending, base::UniqueFd wake_fd)
        : limit(max_pending), wake(std::move(wake_fd)) {}

    // Raised by close, for a writer waiting in poll for room in the terminal's input.
    void raise_wake() const {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(wake.get(), &one, sizeof one);
    }

    const std::size_t limit;
    const base::UniqueFd wake;

    mutable std::mutex mutex;
    std::condition_variable changed;
    // Guarded by mutex:
    std::deque<std::vector<std::uint8_t>> chunks;
    std::size_t pending = 0;  // bytes in `chunks` and in the chunk being written
    bool closed = false;
    std::optional<base::Error> failure;
};

namespace {

// Waits until the terminal takes input again or the queue is closed; false when the writer
// should stop (closed, or the program's side of the terminal is gone).
bool wait_for_room(const InputQueueState& state, const platform::PtyWriter& writer) {
    for (;;) {
        pollfd polled[2] = {{writer.fd(), POLLOUT, 0}, {state.wake.get(), POLLIN, 0}};
        if (::poll(polled, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (polled[1].revents != 0)
            return false;
        if ((polled[0].revents & POLLOUT) != 0)
            return true;
        // Hung up with no room: every program holding the terminal has closed it, and what
        // is pending will never be read.
        if ((polled[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
            return false;
    }
}

void fail(InputQueueState& state, base::Error error) {
    std::lock_guard lock(state.mutex);
    if (!state.failure && !state.closed)
        state.failure = std::move(error);
    state.chunks.clear();
    state.pending = 0;
}

void write_input(std::shared_ptr<InputQueueState> state, platform::PtyWriter writer) noexcept {
    for (;;) {
        std::vector<std::uint8_t> chunk;
        {
            std::unique_lock lock(state->mutex);
            state->changed.wait(lock, [&] { return state->closed || !state->chunks.empty(); });
            if (state->closed)
                return;
            chunk = std::move(state->chunks.front());
            state->chunks.pop_front();
        }
        std::span<const std::uint8_t> rest(chunk);
        while (!rest.empty()) {
            auto written = writer.write_some(rest);
            if (!written) {
                fail(*state, written.error());
                return;
            }
            rest = rest.subspan(*written);
            if (*written == 0 && !wait_for_room(*state, writer)) {
                // Closed meanwhile, or the terminal hung up: its input is lost either way.
                fail(*state, base::Error::from_errno(EIO));
                return;
            }
        }
        std::lock_guard lock(state->mutex);
        if (state->closed)
            return;
        state->pending -= chunk.size();
    }
}

}  // namespace

base::Result<InputQueue> InputQueue::start(platform::PtyWriter writer, std::size_t limit) {
    base::UniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake.valid())
        return std::unexpected(base::Error::last_os_error());
    auto state = std::make_shared<InputQueueState>(limit, std::move(wake));
    try {
        std::thread(write_input, state, std::move(writer)).detach();
    } catch (const std::system_error& error) {
        return std::unexpected(base::Error(base::os_error_text(error.code())));
    }
    return InputQueue(std::move(state));
}

InputQueue& InputQueue::operator=(InputQueue&& other) noexcept {
    if (this != &other) {
        close();
        state_ = std::move(other.state_);
    }
    return *this;
}

InputQueue::~InputQueue() {
    close();
}

base::Result<void> InputQueue::push(std::span<const std::uint8_t> bytes) {
    if (!state_)
        return std::unexpected(base::Error::from_errno(EBADF));
    std::lock_guard lock(state_->mutex);
    if (state_->failure)
        return std::unexpected(*state_->failure);
    if (state_->closed)
        return std::unexpected(base::Error::from_errno(EPIPE));
    if (bytes.empty())
        return {};
    if (state_->pending + bytes.size() > state_->limit) {
        return std::unexpected(base::Error("the program is not reading its input, and " +
                                           std::to_string(state_->pending / 1024) +
                                           " KiB of earlier input are still waiting"));
    }
    state_->chunks.emplace_back(bytes.begin(), bytes.end());
    state_->pending += bytes.size();
    state_->changed.notify_one();
    return {};
}

std::size_t InputQueue::pending() const {
    if (!state_)
        return 0;
    std::lock_guard lock(state_->mutex);
    return state_->pending;
}

void InputQueue::close() {
    if (!state_)
        return;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->closed)
            return;
        state_->closed = true;
        state_->chunks.clear();
        state_->pending = 0;
    }
    state_->changed.notify_one();
    state_->raise_wake();
}

}  // namespace lyrnox::terminal
