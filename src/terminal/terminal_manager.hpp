#pragma once

// Shell sessions on a pseudo terminal: at most one live session, held by TerminalManager.
// Each session runs three detached threads: one forwards the shell's output as events, one
// writes the queued input as the shell takes it, one waits for the shell to end and reports
// its exit code. No command waits for the shell.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/pty.hpp"
#include "terminal/breakable_lock.hpp"
#include "terminal/input_queue.hpp"
#include "terminal/output_window.hpp"

namespace lyrnox::terminal {

// One message on a session's channel.
struct TerminalEvent {
    enum class Type { Output, Exit, Error };
    Type type = Type::Output;
    std::uint64_t session_id = 0;
    std::string data;        // Output: the bytes read, in Base64 with padding
    std::uint32_t code = 0;  // Exit: the shell's exit code
    std::string message;     // Error: what failed

    static TerminalEvent output(std::uint64_t id, std::string base64);
    static TerminalEvent exit(std::uint64_t id, std::uint32_t code);
    static TerminalEvent error(std::uint64_t id, std::string message);
};

// Called once the page has taken up an "output" event (its emulator has parsed the bytes);
// from any thread, at most once. Until then the event's bytes count against the session's
// output window, which stops the reading of further output when full.
using OutputTakenUp = std::function<void()>;

// Delivers an event from a session's threads, with what to call once the page has taken it
// up (for the other events it does nothing); answers whether the delivery succeeded (a
// failed output delivery ends the session's output thread). Called from any thread.
using TerminalEventSink = std::function<bool(const TerminalEvent&, OutputTakenUp taken_up)>;

// The size limits of a terminal.
inline constexpr std::uint16_t kMinCols = 2;
inline constexpr std::uint16_t kMaxCols = 500;
inline constexpr std::uint16_t kMinRows = 2;
inline constexpr std::uint16_t kMaxRows = 300;
// terminal_write's limits: the Base64 text's length and the decoded bytes.
inline constexpr std::size_t kMaxInputText = 131'072;
inline constexpr std::size_t kMaxInputBytes = 65'536;
// The most of the shell's output one "output" message carries.
inline constexpr std::size_t kOutputBufferSize = 65'536;
// While the page is busy with earlier output, the output thread waits up to this long for
// each further read to add to a message, and up to kOutputGatherLimit in all.
inline constexpr std::chrono::milliseconds kOutputGatherPause{4};
inline constexpr std::chrono::milliseconds kOutputGatherLimit{40};

template <class T>
using Slot = std::shared_ptr<BreakableLock<std::optional<T>>>;

// The handles a session shares with its waiter thread, each in its own locked slot.
struct SessionHandles {
    Slot<InputQueue> writer;
    Slot<platform::PtyMaster> master;
    Slot<platform::ChildKiller> killer;
};

// Empties the writer, master and killer slots, in this order, each under its own lock; a
// broken slot lock leaves that slot as it is.
void release_handles(const SessionHandles& handles);

class TerminalSession {
  public:
    TerminalSession(std::uint64_t id, std::shared_ptr<std::atomic<bool>> running,
                    SessionHandles handles, std::shared_ptr<OutputWindow> output = nullptr)
        : id_(id),
          running_(std::move(running)),
          handles_(std::move(handles)),
          output_(std::move(output)) {}

    std::uint64_t id() const { return id_; }
    bool running() const { return running_->load(); }
    const SessionHandles& handles() const { return handles_; }

    // Ends a session taken out of the manager: kills the shell when it was still running,
    // releases the handles and lets the output thread read what is left without waiting
    // for the page. Waits for neither the shell nor the threads.
    void stop();

  private:
    std::uint64_t id_;
    std::shared_ptr<std::atomic<bool>> running_;
    SessionHandles handles_;
    std::shared_ptr<OutputWindow> output_;
};

class TerminalManager {
  public:
    TerminalManager() = default;
    // Stops the live session: no shell outlives its manager.
    ~TerminalManager() { shutdown(); }
    TerminalManager(const TerminalManager&) = delete;
    TerminalManager& operator=(const TerminalManager&) = delete;

    // Starts a shell ("default" for the first available one) in cwd (the home folder when
    // blank) with the given size, stopping the live session first; the new session's id.
    // Events of the session go to `events`.
    std::expected<std::uint64_t, std::string> create(std::string_view shell_id,
                                                     std::string_view cwd, std::uint16_t cols,
                                                     std::uint16_t rows, TerminalEventSink events);
    // Queues Base64-encoded input for the live session's shell; answers without waiting for
    // the shell to read it.
    std::expected<void, std::string> write(std::uint64_t session_id, std::string_view data);
    std::expected<void, std::string> resize(std::uint64_t session_id, std::uint16_t cols,
                                            std::uint16_t rows);
    // Stops the live session when its id is session_id; any other id changes nothing.
    std::expected<void, std::string> close(std::uint64_t session_id);
    // Takes the live session out and stops it; reports nothing.
    void shutdown();

  private:
    friend struct TerminalManagerTestAccess;

    BreakableLock<std::optional<TerminalSession>> session_;
    std::atomic<std::uint64_t> next_id_{0};
    BreakableLock<std::monostate> create_lock_;
};

// The window-destroyed half of the window listener: stops the live session, so that no
// shell outlives the window.
void close_terminal_on_destroy(TerminalManager& manager);

}  // namespace lyrnox::terminal
