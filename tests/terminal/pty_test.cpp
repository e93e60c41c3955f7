/*
 * Exercises the pseudo-terminal layer directly: each test opens a master and slave pair, starts a
 * command on the slave, and watches the master's output or the child's exit status. The start
 * helper does these steps in the order the layer needs. It opens the pair before spawning, then
 * clones a reader off the master and hands it to a Collector, whose detached thread gathers output
 * into state it shares with the waiting test. The tests cover exit codes, killing a whole process
 * group, size and environment reaching the child, resizing, end of stream, timed reads, start
 * errors, descriptor inheritance and reaping when a child is dropped unwaited.
 */
#include "platform/pty.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "test_support.hpp"

namespace lyrnox::platform {
namespace {

using namespace std::chrono_literals;

// Collects a reader's output on a thread of its own until the stream ends.
class Collector {
  public:
    // The thread owns the reader and holds its own shared_ptr to State. It can therefore run on,
    // detached, after the Collector is destroyed, and it touches nothing else. Each chunk is
    // appended under the mutex and wakes every waiter.
    explicit Collector(PtyReader reader) : state_(std::make_shared<State>()) {
        std::thread([state = state_, reader = std::move(reader)]() mutable {
            std::vector<std::uint8_t> buffer(16384);
            for (;;) {
                auto n = reader.read(buffer);
                std::lock_guard lock(state->mutex);
                // A failed read and a zero-length read both end collection; setting ended and
                // notifying lets wait_end return.
                if (!n || *n == 0) {
                    state->ended = true;
                    state->changed.notify_all();
                    return;
                }
                state->text.append(reinterpret_cast<const char*>(buffer.data()), *n);
                state->changed.notify_all();
            }
        }).detach();
    }

    // Returns true once the gathered text contains the needle, and false when the timeout passes
    // first. The text is never cleared, so a needle that arrived earlier makes it return at once.
    bool wait_for(std::string_view needle, std::chrono::milliseconds timeout = 10s) {
        std::unique_lock lock(state_->mutex);
        return state_->changed.wait_for(
            lock, timeout, [&] { return state_->text.find(needle) != std::string::npos; });
    }
    bool wait_end(std::chrono::milliseconds timeout = 10s) {
        std::unique_lock lock(state_->mutex);
        return state_->changed.wait_for(lock, timeout, [&] { return state_->ended; });
    }
    // Returns a copy taken under the lock, so the caller can search it while the thread keeps
    // appending.
    std::string text() {
        std::lock_guard lock(state_->mutex);
        return state_->text;
    }

  private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::string text;
        bool ended = false;
    };
    std::shared_ptr<State> state_;
};

// Runs the script with /bin/sh -c, so the script is a single argument and the shell parses it.
CommandSpec shell_command(std::string script) {
    CommandSpec command;
    command.program = "/bin/sh";
    command.args = {"-c", std::move(script)};
    return command;
}

struct Started {
    PtyMaster master;
    ChildProcess child;
    std::unique_ptr<Collector> output;
};

// Opens a pair of the given size, spawns the command on its slave and starts collecting from a
// reader cloned off the master. The parent's slave handle goes out of scope with pair when the
// function returns. Checks use EXPECT rather than ASSERT because a function returning a value
// cannot use ASSERT.
Started start(const CommandSpec& command, PtySize size = {}) {
    auto pair = PtyPair::open(size);
    EXPECT_TRUE(pair) << pair.error().message();
    auto child = spawn_on_slave(pair->slave, command);
    EXPECT_TRUE(child) << child.error().message();
    auto reader = pair->master.clone_reader();
    EXPECT_TRUE(reader);
    auto output = std::make_unique<Collector>(std::move(*reader));
    return {std::move(pair->master), std::move(*child), std::move(output)};
}

// Signal 0 only checks that the pid exists, so an unreaped zombie still counts as alive.
bool process_alive(pid_t pid) {
    return ::kill(pid, 0) == 0;
}

// A child ended by a signal reports 128 plus its number: the shell sending itself SIGTERM (15)
// gives 143.
TEST(Pty, ReportsExitCodesWithSignalsAs128Plus) {
    const std::pair<std::string, std::uint32_t> cases[] = {
        {"exit 0", 0},
        {"exit 3", 3},
        {"exit 255", 255},
        {"kill -TERM $$", 143},
    };
    for (const auto& [script, code] : cases) {
        auto run = start(shell_command(script));
        EXPECT_EQ(run.child.wait(), code) << script;
    }
}

TEST(Pty, KillerEndsTheChildWhileAnotherThreadWaits) {
    // The background sleep prints its pid after "sleeper=", and wait keeps the shell running until
    // the sleep ends.
    auto run = start(shell_command("sleep 30 & echo sleeper=$!; wait"));
    ASSERT_TRUE(run.output->wait_for("\n"));
    const std::string text = run.output->text();
    // The pid is read from just after the first '='; stoi stops at the newline that follows it.
    const pid_t sleeper = std::stoi(text.substr(text.find('=') + 1));
    const ChildKiller killer = run.child.killer();
    // SIGKILL is 9, so the waiting thread expects 128 + 9 = 137. The 50 ms pause lets it block in
    // wait before the kill arrives.
    std::thread waiter([&] { EXPECT_EQ(run.child.wait(), 137u); });
    std::this_thread::sleep_for(50ms);
    killer.kill();
    waiter.join();
    // The whole process group went, the background sleep too.
    for (int i = 0; i < 200 && process_alive(sleeper); ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(process_alive(sleeper));
    killer.kill();  // after the reaping: does nothing
}

TEST(Pty, ChildSeesTerminalSizeAndEnvironment) {
    CommandSpec command = shell_command("stty size; echo \"[$TERM|$EXTRA]\"; pwd");
    command.env = {{"TERM", "xterm-256color"}, {"EXTRA", "yes"}};
    lyrnox::terminal::testing::TempDir dir;
    command.cwd = dir.str();
    auto run = start(command, {.rows = 30, .cols = 100});
    EXPECT_EQ(run.child.wait(), 0u);
    // pwd prints the last line, so once the directory shows up the stty and echo lines are already
    // in the text.
    ASSERT_TRUE(run.output->wait_for(dir.str()));
    EXPECT_NE(run.output->text().find("30 100"), std::string::npos);
    EXPECT_NE(run.output->text().find("[xterm-256color|yes]"), std::string::npos);
}

TEST(Pty, ResizeReachesTheChild) {
    // "read line" blocks the shell, so the resize below takes effect before stty size runs.
    auto run = start(shell_command("read line; stty size"), {.rows = 24, .cols = 80});
    ASSERT_TRUE(run.master.resize({.rows = 50, .cols = 132}));
    auto writer = run.master.take_writer();
    ASSERT_TRUE(writer);
    const std::string line = "go\n";
    ASSERT_TRUE(writer->write_all({reinterpret_cast<const std::uint8_t*>(line.data()), 3}));
    EXPECT_TRUE(run.output->wait_for("50 132"));
    EXPECT_EQ(run.child.wait(), 0u);
    // The writer can be taken only once; it was taken above.
    EXPECT_FALSE(run.master.take_writer());
}

TEST(Pty, ReleasingTheMasterEndsTheStreamEvenWithTheSlaveHeld) {
    // A background process that ignores the hangup keeps the slave open after the shell.
    auto run = start(shell_command("trap '' HUP; sleep 30 & echo held=$!"));
    // A newline means the echo of the sleeper's pid has arrived.
    ASSERT_TRUE(run.output->wait_for("\n"));
    EXPECT_EQ(run.child.wait(), 0u);
    const std::string text = run.output->text();
    const pid_t sleeper = std::stoi(text.substr(text.find('=') + 1));
    // The shell has exited, yet the stream stays open because the sleeper, which ignores the
    // hangup, still holds the slave.
    EXPECT_FALSE(run.output->wait_end(200ms));
    { PtyMaster released = std::move(run.master); }
    // Dropping the last master handle ends the reader's stream even though the slave is still
    // open.
    EXPECT_TRUE(run.output->wait_end());
    ::kill(sleeper, SIGKILL);
}

TEST(Pty, ReadArrivedTakesOnlyWhatComesWithinItsWait) {
    auto pair = PtyPair::open({});
    ASSERT_TRUE(pair) << pair.error().message();
    auto child =
        spawn_on_slave(pair->slave, shell_command("printf first; sleep 0.5; printf second"));
    ASSERT_TRUE(child) << child.error().message();
    auto reader = pair->master.clone_reader();
    ASSERT_TRUE(reader);
    { PtySlave released = std::move(pair->slave); }
    std::vector<std::uint8_t> buffer(4096);
    const auto append = [&](std::string& text, std::size_t count) {
        text.append(reinterpret_cast<const char*>(buffer.data()), count);
    };

    std::string first;
    // A read may return fewer bytes than were written, so the loop reads until all five bytes are
    // in.
    while (first.size() < 5) {
        auto n = reader->read(buffer);
        ASSERT_TRUE(n && *n > 0);
        append(first, *n);
    }
    EXPECT_EQ(first, "first");
    // Nothing comes within a short wait, nor without one.
    for (const auto wait : {0ms, 50ms}) {
        // A zero count means nothing arrived within the wait; it is not the end of the stream.
        auto none = reader->read_arrived(buffer, wait);
        ASSERT_TRUE(none) << none.error().message();
        EXPECT_EQ(*none, 0u);
    }
    std::string second;
    while (second.size() < 6) {
        // Each call may bring only part of "second", so the loop runs until all six bytes are in.
        auto n = reader->read_arrived(buffer, 10s);
        ASSERT_TRUE(n) << n.error().message();
        ASSERT_GT(*n, 0u) << second;
        append(second, *n);
    }
    EXPECT_EQ(second, "second");

    // The child exits with status 0; only after that is the master released below.
    EXPECT_EQ(child->wait(), 0u);
    { PtyMaster released = std::move(pair->master); }
    // Once the master is released, nothing more arrives and the stream ends.
    auto after = reader->read_arrived(buffer, 10s);
    // After the master is released, read_arrived reports nothing within its wait instead of an
    // error.
    ASSERT_TRUE(after);
    EXPECT_EQ(*after, 0u);
    // A plain read then returns zero, which is the end of the stream.
    auto end = reader->read(buffer);
    ASSERT_TRUE(end);
    EXPECT_EQ(*end, 0u);
}

// Start errors carry the system's text followed by "(os error N)"; a missing program and a missing
// working directory both give ENOENT, which is 2.
TEST(Pty, StartFailuresGiveTheSystemText) {
    auto pair = PtyPair::open({});
    ASSERT_TRUE(pair);
    CommandSpec missing;
    missing.program = "/nonexistent/lyrnox-shell";
    auto child = spawn_on_slave(pair->slave, missing);
    ASSERT_FALSE(child);
    EXPECT_EQ(child.error().message(), "No such file or directory (os error 2)");

    CommandSpec bad_dir = shell_command("exit 0");
    bad_dir.cwd = "/nonexistent/lyrnox-dir";
    child = spawn_on_slave(pair->slave, bad_dir);
    ASSERT_FALSE(child);
    EXPECT_EQ(child.error().message(), "No such file or directory (os error 2)");
}

TEST(Pty, ChildInheritsNoOtherDescriptor) {
    // Another terminal's descriptors and one opened without close-on-exec.
    auto other = PtyPair::open({});
    ASSERT_TRUE(other);
    // Opened without O_CLOEXEC, so only the spawn itself can keep this descriptor out of the
    // child.
    const int inheritable = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(inheritable, 0);
    // The parent's descriptor numbers are written into the script. The shell checks its own
    // /proc/self/fd for each one and prints LEAK followed by any number that is open in the child.
    std::string script;
    for (int fd : {other->master.fd(), other->slave.fd(), inheritable})
        script += "test -e /proc/self/fd/" + std::to_string(fd) + " && echo LEAK" +
                  std::to_string(fd) + "; ";
    script += "echo DONE";
    auto run = start(shell_command(script));
    EXPECT_EQ(run.child.wait(), 0u);
    ASSERT_TRUE(run.output->wait_for("DONE"));
    EXPECT_EQ(run.output->text().find("LEAK"), std::string::npos) << run.output->text();
    ::close(inheritable);
    // The master of the other pair carries close-on-exec in the parent as well.
    EXPECT_NE(::fcntl(other->master.fd(), F_GETFD) & FD_CLOEXEC, 0);
}

TEST(Pty, UnwaitedChildIsKilledAndReaped) {
    pid_t pid = -1;
    {
        // Leaving the scope destroys Started without a call to wait, so the ChildProcess
        // destructor must kill the child and reap it for the check below to pass.
        auto run = start(shell_command("sleep 30"));
        pid = run.child.pid();
        ASSERT_TRUE(process_alive(pid));
    }
    // Reaped: not even a zombie is left.
    EXPECT_FALSE(process_alive(pid));
}

}  // namespace
}  // namespace lyrnox::platform
