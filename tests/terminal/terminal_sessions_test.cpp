// Terminal sessions: the shells offered, starting one (size, folder, shell), ids, how a session
// ends (by itself, closed, with the window), broken locks, and nothing left behind.

#include <sys/wait.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/run.hpp"
#include "terminal_fixture.hpp"

namespace lyrnox::terminal {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;
using testing::process_gone;
using testing::ScopedEnv;
using testing::TempDir;
using testing::TerminalCommands;
using Access = TerminalManagerTestAccess;

// With PATH holding only links to sh and bash, the listing depends on those two alone; the
// expected answer puts bash first and marks it the default, although sh was linked first.
TEST_F(TerminalCommands, ListsShellsAsInfoRecords) {
    TempDir dir;
    std::filesystem::create_symlink("/bin/sh", dir.path() / "sh");
    std::filesystem::create_symlink("/bin/bash", dir.path() / "bash");
    ScopedEnv path("PATH", dir.str());
    EXPECT_EQ(outcome("terminal_list_shells", json::object()),
              R"(ok [{"id":"bash","label":"Bash","is_default":true},)"
              R"({"id":"sh","label":"POSIX shell","is_default":false}])");
    std::filesystem::remove(dir.path() / "sh");
    std::filesystem::remove(dir.path() / "bash");
    EXPECT_EQ(outcome("terminal_list_shells", json::object()), "ok []");
}

TEST_F(TerminalCommands, SizeBoundsForCreateAndResize) {
    const std::string refused = "Terminal dimensions are outside the supported range";
    struct Case {
        int cols, rows;
        bool accepted;
    };
    // Every accepted case sits on an edge of the range the test expects, columns 2 to 500 and rows
    // 2 to 300 inclusive. Every refused case lies one step past an edge, except for 0x0.
    const Case cases[] = {{2, 24, true},   {500, 24, true},  {80, 2, true},
                          {80, 300, true}, {1, 24, false},   {501, 24, false},
                          {80, 1, false},  {80, 301, false}, {0, 0, false}};
    for (const auto& c : cases) {
        auto created = create("sh", "", 1, c.cols, c.rows);
        if (c.accepted) {
            ASSERT_TRUE(created) << c.cols << "x" << c.rows << ": " << created.error();
            EXPECT_EQ(resize(*created, c.cols, c.rows), "ok null");
            // Each accepted create issues a fresh id, so the id one above it has not been issued
            // yet, and resize must report it as unavailable even though the size is valid.
            EXPECT_EQ(resize(*created + 1, c.cols, c.rows),
                      "Terminal session is no longer available");
        } else {
            EXPECT_EQ(created, std::unexpected(refused)) << c.cols << "x" << c.rows;
            // The size is checked before the session id is looked at.
            EXPECT_EQ(resize(999, c.cols, c.rows), refused);
        }
    }
}

TEST_F(TerminalCommands, WorkingDirectoryChoice) {
    TempDir home, work;
    const std::string file = work.write("notes.txt", "x");
    std::filesystem::create_directory(work.path() / "real");
    std::filesystem::create_directory_symlink(work.path() / "real", work.path() / "link");
    // pwd -P prints the physical folder with every symbolic link resolved, so the expected values
    // are canonical paths.
    const std::string canonical_home = std::filesystem::canonical(home.path()).string();
    const std::string canonical_real = std::filesystem::canonical(work.path() / "real").string();
    ScopedEnv home_env("HOME", home.str());

    struct Case {
        std::string cwd;
        std::string expected;  // the pwd shown, or the error
        bool ok;
    };
    // The first three cases show that blank text counts as no folder and falls back to HOME,
    // including the Unicode ideographic and no-break spaces. A path to a regular file is refused
    // with the same does-not-exist message as a missing path.
    const Case cases[] = {
        {"", canonical_home, true},
        {" \t\n", canonical_home, true},
        {"\u3000\u00a0", canonical_home, true},
        {work.str() + "/link", canonical_real, true},
        {work.str() + "/real/../real", canonical_real, true},
        {file, "Terminal working directory does not exist: " + file, false},
        {work.str() + "/missing",
         "Terminal working directory does not exist: " + work.str() + "/missing", false},
        // Used as given, without trimming.
        {" " + work.str(), "Terminal working directory does not exist:  " + work.str(), false},
    };
    // Each case gets its own channel, starting at 11 because the counter is raised before use, so
    // output checked for one case cannot match text that another shell printed.
    std::uint32_t channel = 10;
    for (const auto& c : cases) {
        ++channel;
        auto created = create("sh", c.cwd, channel);
        if (!c.ok) {
            EXPECT_EQ(created, std::unexpected(c.expected)) << c.cwd;
            continue;
        }
        ASSERT_TRUE(created) << c.cwd << ": " << created.error();
        EXPECT_EQ(write(*created, "pwd -P\r"), "ok null");
        EXPECT_TRUE(wait_output(channel, c.expected + "\r\n")) << c.cwd << "\n"
                                                               << sink_->output(channel);
    }
}

TEST_F(TerminalCommands, ShellChoiceIsExactAndLeavesLiveSessionOnRefusal) {
    auto live = create("sh");
    ASSERT_TRUE(live);
    // Shell names must match exactly: a capitalised Default is refused like an unknown name and is
    // not read as the default choice.
    EXPECT_EQ(create("Default"),
              std::unexpected(std::string("Unsupported or unavailable shell: Default")));
    EXPECT_EQ(create("cmd"), std::unexpected(std::string("Unsupported or unavailable shell: cmd")));
    {
        TempDir empty;
        ScopedEnv path("PATH", empty.str());
        // With an empty PATH, asking for the default reports that no shell exists at all, while
        // naming sh gives the per-shell refusal.
        EXPECT_EQ(create("default"), std::unexpected(std::string("No supported shell was found")));
        EXPECT_EQ(create("sh"),
                  std::unexpected(std::string("Unsupported or unavailable shell: sh")));
    }
    // None of those touched the live session.
    EXPECT_EQ(write(*live, "echo still$((40+2))\r"), "ok null");
    EXPECT_TRUE(wait_output(1, "still42"));
    {
        // "default" takes the first available shell.
        TempDir dir;
        // sh is linked before bash, yet the default must pick bash, so the first available shell
        // is not decided by the order in which the links were made.
        std::filesystem::create_symlink("/bin/sh", dir.path() / "sh");
        std::filesystem::create_symlink("/bin/bash", dir.path() / "bash");
        ScopedEnv path("PATH", dir.str());
        auto chosen = create("default", "", 2);
        ASSERT_TRUE(chosen);
        // ${BASH_VERSION:+is-bash} expands to is-bash only when BASH_VERSION is set and non-empty,
        // so the text appears only if bash answered.
        EXPECT_EQ(write(*chosen, "echo ${BASH_VERSION:+is-bash}\r"), "ok null");
        EXPECT_TRUE(wait_output(2, "is-bash\r\n")) << sink_->output(2);
    }
}

TEST_F(TerminalCommands, IdsCountUpAndFailedCreationsUseNone) {
    auto first = create("sh", "", 1);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, 1u);
    EXPECT_FALSE(create("sh", "/nonexistent/dir"));
    EXPECT_FALSE(create("nope"));
    {
        // A shell that cannot be started fails after the live session was stopped.
        TempDir dir;
        // A plain text file named sh cannot be executed, so starting it fails with Permission
        // denied, shown as os error 13.
        dir.write("sh", "not a program");
        ScopedEnv path("PATH", dir.str());
        EXPECT_EQ(create("sh", "", 2),
                  std::unexpected(
                      std::string("Failed to start POSIX shell: Permission denied (os error 13)")));
    }
    // 137 is the shell convention of 128 plus signal 9 (SIGKILL); it is the code these tests
    // expect whenever a session's shell is stopped rather than exiting by itself.
    EXPECT_EQ(wait_exit(1), 137u);
    EXPECT_EQ(write(*first, "x"), "Terminal session is no longer available");
    auto second = create("sh", "", 3);
    ASSERT_TRUE(second);
    // The id is 2: none of the three failed creations above took an id, not even the one that had
    // already stopped session 1.
    EXPECT_EQ(*second, 2u);
    auto third = create("sh", "", 4);
    ASSERT_TRUE(third);
    EXPECT_EQ(*third, 3u);
    // Creating stopped the previous session.
    EXPECT_EQ(wait_exit(3), 137u);
    EXPECT_EQ(write(*second, "x"), "Terminal session is no longer available");
}

TEST_F(TerminalCommands, ShellExitingByItselfLeavesTheRecord) {
    auto id = create("bash", "", 7);
    ASSERT_TRUE(id);
    EXPECT_EQ(write(*id, "exit 3\r"), "ok null");
    EXPECT_EQ(wait_exit(7), 3u);
    // A shell that ended by itself keeps its record, so write and resize answer that the process
    // has exited rather than that the session is gone.
    EXPECT_EQ(write(*id, "x"), "Terminal process has exited");
    EXPECT_EQ(resize(*id, 100, 30), "Terminal process has exited");
    EXPECT_EQ(close(*id), "ok null");
    EXPECT_EQ(write(*id, "x"), "Terminal session is no longer available");
    EXPECT_EQ(resize(*id, 100, 30), "Terminal session is no longer available");
    // Closing an id that has no record still answers ok, so close can be repeated.
    EXPECT_EQ(close(*id), "ok null");
    // Exactly one exit event, and no error event: the hang-up is the stream's end.
    const auto messages = sink_->messages_of(7);
    int exits = 0;
    for (const auto& message : messages) {
        EXPECT_NE(message["type"], "error") << message.dump();
        exits += message["type"] == "exit";
    }
    EXPECT_EQ(exits, 1);
}

TEST_F(TerminalCommands, ClosingAnotherIdLeavesTheLiveSession) {
    auto id = create("sh", "", 1);
    ASSERT_TRUE(id);
    // Closing an id that no session holds, including 0, answers ok and leaves the live session
    // running, as the echo below shows.
    EXPECT_EQ(close(*id + 1), "ok null");
    EXPECT_EQ(close(0), "ok null");
    EXPECT_EQ(write(*id, "echo alive$((6*7))\r"), "ok null");
    EXPECT_TRUE(wait_output(1, "alive42"));
}

TEST_F(TerminalCommands, ClosedSessionStillReportsTheKilledShellsExit) {
    auto id = create("bash", "", 5);
    ASSERT_TRUE(id);
    const pid_t pid = shell_pid(*id, 5);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(close(*id), "ok null");
    EXPECT_EQ(wait_exit(5), 137u);
    EXPECT_TRUE(process_gone(pid));
    // Unlike a shell that exits by itself, a closed session drops its record at once: the exit
    // event still arrives, but later calls find nothing.
    EXPECT_EQ(write(*id, "x"), "Terminal session is no longer available");
    EXPECT_EQ(resize(*id, 80, 24), "Terminal session is no longer available");
}

// The children of a process that run the given command name.
std::vector<pid_t> children_named(pid_t parent, std::string_view name) {
    std::vector<pid_t> found;
    // Entries without a readable stat file fail at getline and are skipped, as is a process that
    // ended during the scan.
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        // A stat line reads pid (command) state ppid and so on; the command may itself contain
        // spaces or parentheses, so the last ) is the one that closes it.
        const auto open = line.find('(');
        const auto close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 2));
        std::string state;
        pid_t ppid = 0;
        rest >> state >> ppid;
        if (ppid == parent && line.substr(open + 1, close - open - 1) == name)
            found.push_back(std::stoi(line));
    }
    return found;
}

TEST_F(TerminalCommands, WindowDestroyedStopsTheLiveShell) {
    close_terminal_on_destroy(manager());  // nothing live: nothing happens
    auto id = create("bash", "", 6);
    ASSERT_TRUE(id);
    const pid_t pid = shell_pid(*id, 6);
    ASSERT_GT(pid, 0);
    // A foreground job of the shell goes with it.
    EXPECT_EQ(write(*id, "sleep 60\r"), "ok null");
    std::vector<pid_t> sleepers;
    for (int i = 0; i < 1000 && sleepers.empty(); ++i) {
        sleepers = children_named(pid, "sleep");
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_EQ(sleepers.size(), 1u);
    // The window now closes with a session live; the shell and its foreground sleep must both be
    // gone afterwards.
    close_terminal_on_destroy(manager());
    EXPECT_EQ(wait_exit(6), 137u);
    EXPECT_TRUE(process_gone(pid));
    EXPECT_TRUE(process_gone(sleepers[0]));
    EXPECT_EQ(write(*id, "x"), "Terminal session is no longer available");
}

TEST_F(TerminalCommands, WindowListenerStopsTheShellOnlyWhenTheWindowIsDestroyed) {
    auto id = create("sh", "", 12);
    ASSERT_TRUE(id);
    const pid_t pid = shell_pid(*id, 12);
    ASSERT_GT(pid, 0);
    using Kind = app::WindowEventKind;
    for (Kind kind :
         {Kind::Resized, Kind::Moved, Kind::CloseRequested, Kind::Focused, Kind::Unfocused,
          Kind::ScaleFactorChanged, Kind::ThemeChanged, Kind::DragDrop}) {
        app::close_terminal_on_destroy({"main"}, {kind}, dispatcher_.managed());
    }
    EXPECT_EQ(write(*id, "echo alive$((2*21))\r"), "ok null");
    EXPECT_TRUE(wait_output(12, "alive42"));
    app::close_terminal_on_destroy({"main"}, {Kind::Destroyed}, dispatcher_.managed());
    EXPECT_EQ(wait_exit(12), 137u);
    EXPECT_TRUE(process_gone(pid));
    EXPECT_EQ(write(*id, "x"), "Terminal session is no longer available");
    // Nothing live any more: nothing happens.
    app::close_terminal_on_destroy({"main"}, {Kind::Destroyed}, dispatcher_.managed());
}

TEST_F(TerminalCommands, ResizeIsVisibleToTheShell) {
    auto id = create("bash", "", 4, 80, 24);
    ASSERT_TRUE(id);
    EXPECT_EQ(write(*id, "stty size\r"), "ok null");
    // stty size prints rows and then columns, so the 80 by 24 terminal shows 24 80.
    EXPECT_TRUE(wait_output(4, "24 80\r\n"));
    EXPECT_EQ(resize(*id, 120, 40), "ok null");
    EXPECT_EQ(write(*id, "stty size; echo \"<$TERM|$COLORTERM>\"\r"), "ok null");
    EXPECT_TRUE(wait_output(4, "40 120\r\n")) << sink_->output(4);
    EXPECT_TRUE(wait_output(4, "<xterm-256color|truecolor>"));
}

TEST_F(TerminalCommands, BrokenLocksAnswerTheirMessages) {
    auto id = create("sh", "", 1);
    ASSERT_TRUE(id);
    auto handles = Access::live_handles(manager());
    // Breaking the writer lock stops only input; resize goes through the master lock and still
    // succeeds until that lock breaks too.
    Access::break_lock(*handles.writer);
    EXPECT_EQ(write(*id, "x"), "Terminal input lock is unavailable");
    EXPECT_EQ(resize(*id, 90, 30), "ok null");
    Access::break_lock(*handles.master);
    EXPECT_EQ(resize(*id, 90, 30), "Terminal resize lock is unavailable");

    // A broken creation lock refuses before the live session is touched.
    TerminalManager other;
    // A separate manager takes the broken creation lock, so the fixture's live session stays
    // untouched and can be closed below.
    Access::break_create_lock(other);
    auto refused =
        other.create("sh", "", 80, 24, [](const TerminalEvent&, OutputTakenUp) { return true; });
    EXPECT_EQ(refused, std::unexpected(std::string("Terminal creation lock is unavailable")));

    // Stopping still kills the shell and releases what it can.
    EXPECT_EQ(close(*id), "ok null");
    EXPECT_EQ(wait_exit(1), 137u);

    auto next = create("sh", "", 2);
    ASSERT_TRUE(next);
    // The handles are copied out before the session lock breaks, because afterwards nothing can
    // reach the stored session to stop its shell.
    const SessionHandles stranded = Access::live_handles(manager());
    Access::break_session_lock(manager());
    const std::string broken = "Terminal session lock is unavailable";
    EXPECT_EQ(write(*next, "x"), broken);
    EXPECT_EQ(resize(*next, 80, 24), broken);
    EXPECT_EQ(close(*next), broken);
    manager().shutdown();  // skips the broken lock, reports nothing
    // A creation that cannot store its session does not keep it: its shell is stopped.
    EXPECT_EQ(create("sh", "", 3), std::unexpected(broken));
    EXPECT_EQ(wait_exit(3), 137u);
    // The session stored before the lock broke is out of reach now; end its shell here.
    TerminalSession(*next, std::make_shared<std::atomic<bool>>(true), stranded).stop();
    EXPECT_EQ(wait_exit(2), 137u);
}

// Counts the entries of a folder; the test below uses it on /proc/self/task for this process's
// threads and on /proc/self/fd for its open descriptors.
std::size_t count_entries(const char* folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++count;
    return count;
}

TEST_F(TerminalCommands, NoDescriptorThreadOrZombieLeaks) {
    // Warm up whatever the library opens once.
    {
        auto id = create("sh", "", 1);
        ASSERT_TRUE(id);
        EXPECT_EQ(close(*id), "ok null");
        EXPECT_TRUE(wait_exit(1));
    }
    // Threads of ended sessions finish on their own; wait for the count to settle.
    auto settled = [](std::size_t target) {
        std::size_t count = count_entries("/proc/self/task");
        for (int i = 0; i < 3000 && count > target; ++i) {
            std::this_thread::sleep_for(10ms);
            count = count_entries("/proc/self/task");
        }
        return count;
    };
    // The baseline is the smallest of eleven samples taken over about half a second, so a thread
    // still ending after the warm-up session does not raise it.
    std::size_t threads = count_entries("/proc/self/task");
    for (int i = 0; i < 10; ++i) {
        std::this_thread::sleep_for(50ms);
        threads = std::min(threads, count_entries("/proc/self/task"));
    }
    const std::size_t fds = count_entries("/proc/self/fd");
    for (std::uint32_t cycle = 0; cycle < 200; ++cycle) {
        auto id = create("sh", "", 100 + cycle);
        ASSERT_TRUE(id) << id.error();
        EXPECT_EQ(write(*id, "echo hi\r"), "ok null");
        EXPECT_EQ(close(*id), "ok null");
    }
    for (std::uint32_t cycle = 0; cycle < 200; ++cycle)
        ASSERT_TRUE(wait_exit(100 + cycle)) << cycle;
    EXPECT_EQ(settled(threads), threads);
    EXPECT_EQ(count_entries("/proc/self/fd"), fds);
    // Every child was reaped: none is left, not even as a zombie.
    int status = 0;
    errno = 0;
    // With WNOHANG, waitpid returns a pid for an unreaped zombie and 0 for a running child; only
    // -1 with ECHILD means that no child exists at all.
    EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

}  // namespace
}  // namespace lyrnox::terminal
