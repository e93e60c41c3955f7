#include "terminal/terminal_manager.hpp"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <thread>
#include <vector>

#include "base/error.hpp"
#include "terminal/base64.hpp"
#include "terminal/shells.hpp"
#include "terminal/working_directory.hpp"

namespace lyrnox::terminal {

TerminalEvent TerminalEvent::output(std::uint64_t id, std::string base64) {
    TerminalEvent event;
    event.type = Type::Output;
    event.session_id = id;
    event.data = std::move(base64);
    return event;
}

TerminalEvent TerminalEvent::exit(std::uint64_t id, std::uint32_t code) {
    TerminalEvent event;
    event.type = Type::Exit;
    event.session_id = id;
    event.code = code;
    return event;
}

TerminalEvent TerminalEvent::error(std::uint64_t id, std::string message) {
    TerminalEvent event;
    event.type = Type::Error;
    event.session_id = id;
    event.message = std::move(message);
    return event;
}

namespace {

constexpr std::string_view kSessionLockBroken = "Terminal session lock is unavailable";

bool size_supported(std::uint16_t cols, std::uint16_t rows) {
    return cols >= kMinCols && cols <= kMaxCols && rows >= kMinRows && rows <= kMaxRows;
}

std::unexpected<std::string> failure(std::string_view message) {
    return std::unexpected(std::string(message));
}

// What a step of a terminal command gives: done, or the reason it failed.
using Done = std::expected<void, std::string>;

// Runs `use` on the session `session_id` under the session lock when it is the live one and
// its shell still runs; else the reason it is not there.
template <class Use>
Done with_running_session(BreakableLock<std::optional<TerminalSession>>& sessions,
                          std::uint64_t session_id, Use use) {
    auto slot = sessions.lock();
    if (!slot)
        return failure(kSessionLockBroken);
    const auto& session = **slot;
    if (!session || session->id() != session_id)
        return failure("Terminal session is no longer available");
    if (!session->running())
        return failure("Terminal process has exited");
    return use(*session);
}

template <class T>
void empty_slot(const Slot<T>& slot) {
    if (!slot)
        return;
    if (auto guard = slot->lock())
        (*guard)->reset();
}

// Delivers an event; a sink that fails by throwing counts as a failed delivery.
bool deliver(const TerminalEventSink& events, const TerminalEvent& event,
             OutputTakenUp taken_up = {}) noexcept {
    try {
        return events && events(event, std::move(taken_up));
    } catch (...) {
        return false;
    }
}

// Adds to the `count` bytes just read into `buffer` what follows them. While the page is
// still busy with output sent before, the page would not take these bytes up any sooner, so
// the thread waits a moment for more, a few times: a flood then reaches the page in a few
// large messages instead of thousands of small ones a second, each of which costs the page a
// delivery, a parse and a call of its own, and leaves memory behind for its collector. Output
// for an idle page, such as the echo of a key, goes at once with only what has arrived.
std::size_t gather_output(platform::PtyReader& reader, const OutputWindow& window,
                          std::span<std::uint8_t> buffer, std::size_t count) {
    using Clock = std::chrono::steady_clock;
    using std::chrono::milliseconds;
    const Clock::time_point deadline = Clock::now() + kOutputGatherLimit;
    while (count < buffer.size()) {
        milliseconds pause{0};
        if (window.in_flight() > 0) {
            const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now());
            pause = std::clamp(left, milliseconds{0}, kOutputGatherPause);
        }
        auto more = reader.read_arrived(buffer.subspan(count), pause);
        if (!more || *more == 0)
            break;
        count += *more;
    }
    return count;
}

// The output thread: one event per read and what was gathered after it, until the stream
// ends or a delivery fails. Before each read it waits while the output window is full, so
// that a program printing faster than the page takes its output up is held by the
// terminal's own buffer.
void pump_terminal_output(std::uint64_t id, platform::PtyReader reader,
                          std::shared_ptr<std::atomic<bool>> running,
                          std::shared_ptr<OutputWindow> window, TerminalEventSink events) noexcept {
    try {
        std::vector<std::uint8_t> buffer(kOutputBufferSize);
        for (;;) {
            window->wait_for_room();
            auto read = reader.read(buffer);
            if (!read) {
                if (running->load())
                    deliver(events, TerminalEvent::error(
                                        id, "Terminal output failed: " + read.error().message()));
                return;
            }
            if (*read == 0)
                return;
            const std::size_t count = gather_output(reader, *window, buffer, *read);
            std::string data;
            base64_encode_into(std::span(buffer.data(), count), data);
            window->sent(count);
            if (!deliver(events, TerminalEvent::output(id, std::move(data)),
                         [window, count] { window->taken_up(count); }))
                return;
        }
    } catch (...) {
        // Out of memory while encoding: the output of this session ends here.
    }
}

// The waiter thread: reports how the shell ended and releases the session's handles.
void wait_terminal_exit(std::uint64_t id, platform::ChildProcess child,
                        std::shared_ptr<std::atomic<bool>> running, TerminalEventSink events,
                        SessionHandles handles) noexcept {
    auto code = child.wait();
    running->store(false);
    release_handles(handles);
    try {
        if (code) {
            deliver(events, TerminalEvent::exit(id, *code));
        } else {
            deliver(events, TerminalEvent::error(id, "Failed to wait for terminal process: " +
                                                         code.error().message()));
        }
    } catch (...) {
    }
}

}  // namespace

void release_handles(const SessionHandles& handles) {
    empty_slot(handles.writer);
    empty_slot(handles.master);
    empty_slot(handles.killer);
}

void TerminalSession::stop() {
    if (running_->exchange(false)) {
        if (auto killer = handles_.killer->lock()) {
            if (**killer)
                (**killer)->kill();
        }
    }
    release_handles(handles_);
    if (output_)
        output_->open();
}

std::expected<std::uint64_t, std::string> TerminalManager::create(std::string_view shell_id,
                                                                  std::string_view cwd,
                                                                  std::uint16_t cols,
                                                                  std::uint16_t rows,
                                                                  TerminalEventSink events) {
    if (!size_supported(cols, rows))
        return failure("Terminal dimensions are outside the supported range");
    auto directory = resolve_working_directory(cwd);
    if (!directory)
        return std::unexpected(std::move(directory.error()));

    const auto shells = available_shells();
    const ShellCandidate* shell = nullptr;
    if (shell_id == "default") {
        if (shells.empty())
            return failure("No supported shell was found");
        shell = &shells.front();
    } else {
        for (const auto& candidate : shells) {
            if (candidate.id == shell_id) {
                shell = &candidate;
                break;
            }
        }
        if (shell == nullptr)
            return std::unexpected("Unsupported or unavailable shell: " + std::string(shell_id));
    }

    auto creating = create_lock_.lock();
    if (!creating)
        return failure("Terminal creation lock is unavailable");
    shutdown();

    auto opened = platform::PtyPair::open({.rows = rows, .cols = cols});
    if (!opened)
        return std::unexpected("Failed to create terminal: " + opened.error().message());
    platform::PtyMaster master = std::move(opened->master);

    platform::CommandSpec command;
    command.program = shell->program;
    command.args = shell->args;
    command.cwd = *directory;
    command.env = {{"TERM", "xterm-256color"}, {"COLORTERM", "truecolor"}};
    auto child = [&] {
        // The slave is released right after the start, whatever its outcome.
        const platform::PtySlave slave = std::move(opened->slave);
        return platform::spawn_on_slave(slave, command);
    }();
    if (!child)
        return std::unexpected("Failed to start " + shell->label + ": " + child.error().message());
    platform::ChildKiller killer = child->killer();

    auto reader = master.clone_reader();
    if (!reader) {
        killer.kill();
        return std::unexpected("Failed to open terminal output: " + reader.error().message());
    }
    auto writer = master.take_writer();
    if (!writer) {
        killer.kill();
        return std::unexpected("Failed to open terminal input: " + writer.error().message());
    }
    auto input = InputQueue::start(std::move(*writer));
    if (!input) {
        killer.kill();
        return std::unexpected("Failed to open terminal input: " + input.error().message());
    }

    const std::uint64_t id = next_id_.fetch_add(1) + 1;
    auto running = std::make_shared<std::atomic<bool>>(true);
    SessionHandles handles{
        std::make_shared<BreakableLock<std::optional<InputQueue>>>(std::move(*input)),
        std::make_shared<BreakableLock<std::optional<platform::PtyMaster>>>(std::move(master)),
        std::make_shared<BreakableLock<std::optional<platform::ChildKiller>>>(killer),
    };
    auto window = std::make_shared<OutputWindow>();
    TerminalSession session(id, running, handles, window);

    try {
        std::thread(pump_terminal_output, id, std::move(*reader), running, window, events).detach();
    } catch (const std::system_error& error) {
        // The shell is ended and reaped with its handle; nothing is left running.
        session.stop();
        return std::unexpected("Failed to start terminal output thread: " +
                               base::os_error_text(error.code()));
    }
    try {
        std::thread(wait_terminal_exit, id, std::move(*child), running, std::move(events), handles)
            .detach();
    } catch (const std::system_error& error) {
        // Releasing the master ends the output thread; the child handle reaps the shell.
        session.stop();
        return std::unexpected("Failed to start terminal wait thread: " +
                               base::os_error_text(error.code()));
    }

    auto slot = session_.lock();
    if (!slot) {
        session.stop();
        return failure(kSessionLockBroken);
    }
    (*slot)->emplace(std::move(session));
    return id;
}

std::expected<void, std::string> TerminalManager::write(std::uint64_t session_id,
                                                        std::string_view data) {
    if (data.size() > kMaxInputText)
        return failure("Terminal input is too large");
    auto bytes = base64_decode_strict(data);
    if (!bytes)
        return failure("Terminal input is not valid base64");
    if (bytes->size() > kMaxInputBytes)
        return failure("Terminal input is too large");

    return with_running_session(session_, session_id, [&](const TerminalSession& session) -> Done {
        auto writer = session.handles().writer->lock();
        if (!writer)
            return failure("Terminal input lock is unavailable");
        if (!**writer)
            return failure("Terminal input is closed");
        if (auto queued = (**writer)->push(*bytes); !queued)
            return failure("Failed to write to terminal: " + queued.error().message());
        return {};
    });
}

std::expected<void, std::string> TerminalManager::resize(std::uint64_t session_id,
                                                         std::uint16_t cols, std::uint16_t rows) {
    if (!size_supported(cols, rows))
        return failure("Terminal dimensions are outside the supported range");
    return with_running_session(session_, session_id, [&](const TerminalSession& session) -> Done {
        auto master = session.handles().master->lock();
        if (!master)
            return failure("Terminal resize lock is unavailable");
        if (!**master)
            return failure("Terminal is closed");
        if (auto resized = (**master)->resize({.rows = rows, .cols = cols}); !resized)
            return failure("Failed to resize terminal: " + resized.error().message());
        return {};
    });
}

std::expected<void, std::string> TerminalManager::close(std::uint64_t session_id) {
    auto slot = session_.lock();
    if (!slot)
        return failure(kSessionLockBroken);
    auto& session = **slot;
    if (session && session->id() == session_id) {
        TerminalSession taken = std::move(*session);
        session.reset();
        taken.stop();
    }
    return {};
}

void TerminalManager::shutdown() {
    auto slot = session_.lock();
    if (!slot)
        return;
    auto& session = **slot;
    if (!session)
        return;
    TerminalSession taken = std::move(*session);
    session.reset();
    taken.stop();
}

void close_terminal_on_destroy(TerminalManager& manager) {
    manager.shutdown();
}

}  // namespace lyrnox::terminal
