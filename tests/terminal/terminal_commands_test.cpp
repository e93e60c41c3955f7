// The terminal commands through the dispatcher, with real shells (sh and bash) on pseudo
// terminals and a channel sink that records every message.

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/commands.hpp"
#include "app/run.hpp"
#include "terminal/base64.hpp"
#include "terminal/terminal_manager.hpp"
#include "test_support.hpp"

namespace lyrnox::terminal {

// Reaches the parts of TerminalManager that tests act on directly: its session lock, its creation
// lock and the handles of the stored session. Each member is static and works on the manager or
// lock passed in.
struct TerminalManagerTestAccess {
    // A holder that fails while holding the lock leaves it broken.
    template <class T>
    static void break_lock(BreakableLock<T>& lock) {
        // The guard is still held while the exception leaves the block. The catch swallows it, so
        // the caller goes on with a broken lock.
        try {
            auto guard = lock.lock();
            throw std::runtime_error("holder failed");
        } catch (const std::runtime_error&) {
        }
    }
    static void break_session_lock(TerminalManager& manager) { break_lock(manager.session_); }
    static void break_create_lock(TerminalManager& manager) { break_lock(manager.create_lock_); }
    // Requires a stored session. The handles are returned by value, so they stay usable after the
    // session lock itself is broken.
    static SessionHandles live_handles(TerminalManager& manager) {
        auto slot = manager.session_.lock();
        return (**slot)->handles();
    }
};

namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;
using testing::ScopedEnv;
using testing::TempDir;
using Access = TerminalManagerTestAccess;

constexpr auto kTimeout = 30s;

// Keeps every message twice: parsed, for predicates and field checks, and as the exact text sent,
// for format checks. Each send wakes every waiter.
class RecordingSink : public app::ChannelSink {
  public:
    void send(std::uint32_t channel_id, std::string message) override {
        std::lock_guard lock(mutex_);
        // json::parse throws on text that is not JSON, so a malformed message fails inside send.
        messages_.emplace_back(channel_id, json::parse(message));
        raw_.emplace_back(channel_id, std::move(message));
        changed_.notify_all();
    }

    // The messages of a channel as sent, JSON text.
    std::vector<std::string> raw_of(std::uint32_t channel) {
        std::lock_guard lock(mutex_);
        std::vector<std::string> found;
        for (const auto& [id, message] : raw_)
            if (id == channel)
                found.push_back(message);
        return found;
    }

    // The predicate is called with messages_ while the mutex is held, so it must not call the
    // members that lock it again.
    template <class Predicate>
    bool wait_until(Predicate predicate, std::chrono::milliseconds timeout = kTimeout) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return predicate(messages_); });
    }

    std::vector<json> messages_of(std::uint32_t channel) {
        std::lock_guard lock(mutex_);
        std::vector<json> found;
        for (const auto& [id, message] : messages_)
            if (id == channel)
                found.push_back(message);
        return found;
    }

    // Static, and given the message list instead of locking. That way wait_until predicates can
    // call it with the mutex already held; output() would lock the non-recursive mutex a second
    // time.
    static std::string decoded_output(const std::vector<std::pair<std::uint32_t, json>>& messages,
                                      std::uint32_t channel) {
        std::string text;
        for (const auto& [id, message] : messages) {
            if (id == channel && message["type"] == "output") {
                auto bytes = base64_decode_strict(message["data"].template get<std::string>());
                text.append(bytes->begin(), bytes->end());
            }
        }
        return text;
    }

    // Concatenates the decoded data of every output event of the channel, in arrival order.
    std::string output(std::uint32_t channel) {
        std::lock_guard lock(mutex_);
        return decoded_output(messages_, channel);
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::pair<std::uint32_t, json>> messages_;
    std::vector<std::pair<std::uint32_t, std::string>> raw_;
};

std::string base64_of(std::string_view text) {
    return base64_encode({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

// Each test gets a fresh dispatcher with the terminal objects and commands registered. Calls go
// through the dispatcher as JSON text, and every event lands in the recording sink.
class TerminalCommands : public ::testing::Test {
  protected:
    void SetUp() override {
        // The shells start with a home folder of their own: no start-up file of the user's
        // slows them down or changes what they print.
        home_env_.emplace("HOME", home_.str());
        // The managed TerminalManager is set up before the commands that look it up are
        // registered.
        app::manage_terminal_objects(dispatcher_.managed());
        app::register_terminal_commands(dispatcher_);
    }
    // Stops any session still live, so no shell outlives the test.
    void TearDown() override { manager().shutdown(); }

    // Relies on SetUp having registered the manager; try_get's result is dereferenced unchecked.
    TerminalManager& manager() { return *dispatcher_.managed().try_get<TerminalManager>(); }

    // The arguments are serialised to JSON text, the form in which the dispatcher receives them.
    app::InvokeAnswer call(std::string_view name, const json& args) {
        const std::string text = args.dump();
        return dispatcher_.invoke({name, std::string_view(text)});
    }

    // The rejection text, or "ok <json>".
    std::string outcome(std::string_view name, const json& args) {
        auto answer = call(name, args);
        // "ok null" is the answer of a command that has no result.
        return answer.ok() ? "ok " + answer.json() : answer.text;
    }

    // On success the answer's JSON is the new session id. On refusal the text is returned
    // unchanged, so tests can compare it with the expected message.
    std::expected<std::uint64_t, std::string> create(std::string shell = "sh", std::string cwd = "",
                                                     std::uint32_t channel = 1, int cols = 80,
                                                     int rows = 24) {
        auto answer = call("terminal_create", {{"shellId", shell},
                                               {"cwd", cwd},
                                               {"cols", cols},
                                               {"rows", rows},
                                               {"onEvent", app::channel_reference(channel)}});
        if (!answer.ok())
            return std::unexpected(answer.text);
        return json::parse(answer.json()).get<std::uint64_t>();
    }

    std::string write(std::uint64_t id, std::string_view data) {
        // Data is sent as Base64, as the command expects; "\r" in the data acts as Enter on the
        // terminal.
        return outcome("terminal_write", {{"sessionId", id}, {"data", base64_of(data)}});
    }
    std::string resize(std::uint64_t id, int cols, int rows) {
        return outcome("terminal_resize", {{"sessionId", id}, {"cols", cols}, {"rows", rows}});
    }
    std::string close(std::uint64_t id) { return outcome("terminal_close", {{"sessionId", id}}); }

    // Searches the whole decoded output each time a message arrives. The echo of the typed command
    // also counts, so tests put arithmetic in a command; its result differs from the text typed.
    bool wait_output(std::uint32_t channel, std::string_view needle) {
        return sink_->wait_until([&](const auto& messages) {
            return RecordingSink::decoded_output(messages, channel).find(needle) !=
                   std::string::npos;
        });
    }

    // The first group of the pattern in the channel's output, waiting for it.
    std::optional<std::string> wait_output_group(std::uint32_t channel, const std::regex& pattern) {
        std::optional<std::string> group;
        sink_->wait_until([&](const auto& messages) {
            const std::string text = RecordingSink::decoded_output(messages, channel);
            std::smatch match;
            // regex_search finds the leftmost match, so the earliest occurrence in the output is
            // the group returned.
            if (std::regex_search(text, match, pattern))
                group = match[1];
            return group.has_value();
        });
        return group;
    }

    // The code of the channel's "exit" event, waiting for it.
    std::optional<std::uint32_t> wait_exit(std::uint32_t channel) {
        std::optional<std::uint32_t> code;
        sink_->wait_until([&](const auto& messages) {
            // If the channel had several exit events, the last one's code would be returned; tests
            // that need exactly one count them separately.
            for (const auto& [id, message] : messages)
                if (id == channel && message["type"] == "exit")
                    code = message["code"].template get<std::uint32_t>();
            return code.has_value();
        });
        return code;
    }

    // Asks the shell for its process id.
    pid_t shell_pid(std::uint64_t id, std::uint32_t channel) {
        // $$ is only expanded by the shell: the echoed input shows "pid=$$", so only the output
        // line matches the digits.
        EXPECT_EQ(write(id, "echo pid=$$\r"), "ok null");
        auto pid = wait_output_group(channel, std::regex("pid=([0-9]+)"));
        // Gives -1 when no pid appeared within the timeout; callers assert it is positive.
        return pid ? std::stoi(*pid) : -1;
    }

    // home_ is declared before home_env_, so HOME is restored before the folder is removed. sink_
    // precedes dispatcher_ because the dispatcher is built from it.
    TempDir home_;
    std::optional<ScopedEnv> home_env_;
    std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
    app::Dispatcher dispatcher_{sink_};
};

// Polls for up to 1,000 × 10 ms = 10 s. Signal 0 only checks existence, so a zombie would still
// count as present.
bool process_gone(pid_t pid) {
    for (int i = 0; i < 1000; ++i) {
        if (::kill(pid, 0) != 0)
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

TEST_F(TerminalCommands, ListsShellsAsInfoRecords) {
    TempDir dir;
    // Links to the system shells make sh and bash the only shells on this PATH.
    std::filesystem::create_symlink("/bin/sh", dir.path() / "sh");
    std::filesystem::create_symlink("/bin/bash", dir.path() / "bash");
    ScopedEnv path("PATH", dir.str());
    // Fields appear in the order id, label, is_default, with no spaces, and bash comes first and
    // is the default.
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
    // The accepted range is 2 to 500 columns and 2 to 300 rows, inclusive at both ends; 0×0 is
    // refused too.
    const Case cases[] = {{2, 24, true},   {500, 24, true},  {80, 2, true},
                          {80, 300, true}, {1, 24, false},   {501, 24, false},
                          {80, 1, false},  {80, 301, false}, {0, 0, false}};
    for (const auto& c : cases) {
        // Each accepted create replaces the previous session. Only the newest id is live, and
        // *created + 1 has not been issued yet.
        auto created = create("sh", "", 1, c.cols, c.rows);
        if (c.accepted) {
            ASSERT_TRUE(created) << c.cols << "x" << c.rows << ": " << created.error();
            EXPECT_EQ(resize(*created, c.cols, c.rows), "ok null");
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
    // pwd -P prints the physical path, so expectations are canonical: the temporary folders may
    // themselves lie behind links.
    const std::string canonical_home = std::filesystem::canonical(home.path()).string();
    const std::string canonical_real = std::filesystem::canonical(work.path() / "real").string();
    // This overrides, within the test, the HOME that SetUp set.
    ScopedEnv home_env("HOME", home.str());

    struct Case {
        std::string cwd;
        std::string expected;  // the pwd shown, or the error
        bool ok;
    };
    // A cwd made only of whitespace, including U+3000 and U+00A0, counts as empty and falls back
    // to HOME. A path that names a regular file is reported as not existing.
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
    // Each case gets its own channel from 11 up, so its output never mixes with an earlier case's.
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
        // The trailing "\r\n" matches pwd's output line rather than the echoed command.
        EXPECT_TRUE(wait_output(channel, c.expected + "\r\n")) << c.cwd << "\n"
                                                               << sink_->output(channel);
    }
}

TEST_F(TerminalCommands, ShellChoiceIsExactAndLeavesLiveSessionOnRefusal) {
    auto live = create("sh");
    ASSERT_TRUE(live);
    // Shell ids are matched exactly: "Default" is not "default".
    EXPECT_EQ(create("Default"),
              std::unexpected(std::string("Unsupported or unavailable shell: Default")));
    EXPECT_EQ(create("cmd"), std::unexpected(std::string("Unsupported or unavailable shell: cmd")));
    {
        TempDir empty;
        ScopedEnv path("PATH", empty.str());
        // With no shell on PATH, "default" and a named shell give different refusals.
        EXPECT_EQ(create("default"), std::unexpected(std::string("No supported shell was found")));
        EXPECT_EQ(create("sh"),
                  std::unexpected(std::string("Unsupported or unavailable shell: sh")));
    }
    // None of those touched the live session.
    EXPECT_EQ(write(*live, "echo still$((40+2))\r"), "ok null");
    // "still42" appears only when the shell evaluates the arithmetic, so seeing it proves the
    // first session still runs.
    EXPECT_TRUE(wait_output(1, "still42"));
    {
        // "default" takes the first available shell.
        TempDir dir;
        std::filesystem::create_symlink("/bin/sh", dir.path() / "sh");
        std::filesystem::create_symlink("/bin/bash", dir.path() / "bash");
        ScopedEnv path("PATH", dir.str());
        auto chosen = create("default", "", 2);
        ASSERT_TRUE(chosen);
        // BASH_VERSION is set only inside bash, so "is-bash" shows that "default" chose bash, the
        // first shell in table order.
        EXPECT_EQ(write(*chosen, "echo ${BASH_VERSION:+is-bash}\r"), "ok null");
        EXPECT_TRUE(wait_output(2, "is-bash\r\n")) << sink_->output(2);
    }
}

TEST_F(TerminalCommands, IdsCountUpAndFailedCreationsUseNone) {
    auto first = create("sh", "", 1);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, 1u);
    // A missing directory and an unknown shell are refused before the live session is touched, and
    // neither uses up an id.
    EXPECT_FALSE(create("sh", "/nonexistent/dir"));
    EXPECT_FALSE(create("nope"));
    {
        // A shell that cannot be started fails after the live session was stopped.
        TempDir dir;
        // The file named sh is not a program; starting it fails with EACCES, error 13.
        dir.write("sh", "not a program");
        ScopedEnv path("PATH", dir.str());
        EXPECT_EQ(create("sh", "", 2),
                  std::unexpected(
                      std::string("Failed to start POSIX shell: Permission denied (os error 13)")));
    }
    // That failed start had already stopped session 1, whose shell was killed with SIGKILL (128 +
    // 9 = 137).
    EXPECT_EQ(wait_exit(1), 137u);
    EXPECT_EQ(write(*first, "x"), "Terminal session is no longer available");
    // Failed creations took no ids, so the next id is 2.
    auto second = create("sh", "", 3);
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, 2u);
    auto third = create("sh", "", 4);
    ASSERT_TRUE(third);
    EXPECT_EQ(*third, 3u);
    // Creating stopped the previous session.
    EXPECT_EQ(wait_exit(3), 137u);
    EXPECT_EQ(write(*second, "x"), "Terminal session is no longer available");
}

TEST_F(TerminalCommands, WriteChecksLengthThenBase64ThenDecodedSize) {
    const std::string no_session = "Terminal session is no longer available";
    const std::string too_large = "Terminal input is too large";
    const std::string invalid = "Terminal input is not valid base64";
    // No session has id 1 at this point, so data that passes every check ends in no_session. A
    // 131,073-character value is too large even when it is not Base64, because length is checked
    // first. 65,536 decoded bytes are accepted and 65,537 are refused. Decoding is strict: padding
    // is required, and whitespace, line breaks and the URL-safe alphabet are rejected.
    const std::pair<std::string, std::string> cases[] = {
        {"", no_session},
        {"Zm9v", no_session},
        {std::string(131'073, 'A'), too_large},  // too long: not even decoded
        {std::string(131'073, '!'), too_large},
        {std::string(131'072, 'A'), too_large},  // decodes to 98,304 bytes
        {base64_of(std::string(65'537, 'x')), too_large},
        {base64_of(std::string(65'536, 'x')), no_session},
        {"Zg", invalid},
        {"Zh==", invalid},
        {"Zm9v\n", invalid},
        {"Zm9v\r\nYmFy", invalid},
        {" Zm9v", invalid},
        {"Zm9v-_==", invalid},
    };
    for (const auto& [data, expected] : cases) {
        EXPECT_EQ(outcome("terminal_write", {{"sessionId", 1}, {"data", data}}), expected)
            << data.substr(0, 20) << " (" << data.size() << ")";
    }
    auto live = create("sh");
    ASSERT_TRUE(live);
    // Empty data is accepted for a live session.
    EXPECT_EQ(write(*live, ""), "ok null");
    // Validity is still checked when the session exists.
    EXPECT_EQ(outcome("terminal_write", {{"sessionId", *live}, {"data", "Zg"}}), invalid);
}

TEST_F(TerminalCommands, ShellExitingByItselfLeavesTheRecord) {
    auto id = create("bash", "", 7);
    ASSERT_TRUE(id);
    EXPECT_EQ(write(*id, "exit 3\r"), "ok null");
    EXPECT_EQ(wait_exit(7), 3u);
    // After the shell exits by itself, the record stays until it is closed, and commands on it say
    // so.
    EXPECT_EQ(write(*id, "x"), "Terminal process has exited");
    EXPECT_EQ(resize(*id, 100, 30), "Terminal process has exited");
    // Close removes the record; closing again is also answered with "ok null".
    EXPECT_EQ(close(*id), "ok null");
    EXPECT_EQ(write(*id, "x"), "Terminal session is no longer available");
    EXPECT_EQ(resize(*id, 100, 30), "Terminal session is no longer available");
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

TEST_F(TerminalCommands, EventsAreCompactJsonInKeyOrder) {
    auto id = create("sh", "", 8);
    ASSERT_TRUE(id);
    EXPECT_EQ(write(*id, "exit 5\r"), "ok null");
    EXPECT_EQ(wait_exit(8), 5u);
    // Output events must start with exactly this text, with keys in the order type, session_id,
    // data and no spaces.
    const std::string prefix =
        R"({"type":"output","session_id":)" + std::to_string(*id) + R"(,"data":")";
    int exits = 0;
    // Any message not matching the output prefix must be the single exit event, in its exact
    // compact form.
    for (const auto& message : sink_->raw_of(8)) {
        if (message.starts_with(prefix) && message.ends_with("\"}"))
            continue;
        EXPECT_EQ(message,
                  R"({"type":"exit","session_id":)" + std::to_string(*id) + R"(,"code":5})");
        ++exits;
    }
    EXPECT_EQ(exits, 1);
}

TEST_F(TerminalCommands, ClosingAnotherIdLeavesTheLiveSession) {
    auto id = create("sh", "", 1);
    ASSERT_TRUE(id);
    // Closing an id that is not live, including 0, succeeds and leaves the live session alone.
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
    // Close kills the shell with SIGKILL, and the exit event still arrives with 137.
    EXPECT_EQ(close(*id), "ok null");
    EXPECT_EQ(wait_exit(5), 137u);
    EXPECT_TRUE(process_gone(pid));
    EXPECT_EQ(write(*id, "x"), "Terminal session is no longer available");
    EXPECT_EQ(resize(*id, 80, 24), "Terminal session is no longer available");
}

// The children of a process that run the given command name.
std::vector<pid_t> children_named(pid_t parent, std::string_view name) {
    // Entries under /proc that are not processes have no stat file, so getline fails and they are
    // skipped.
    std::vector<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        // The command name sits in parentheses and may itself contain spaces or parentheses, hence
        // the last ')'.
        const auto open = line.find('(');
        const auto close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        // After ") " the stat line gives the state letter and then the parent pid.
        std::istringstream rest(line.substr(close + 2));
        std::string state;
        pid_t ppid = 0;
        rest >> state >> ppid;
        // stoi on the whole line reads the leading pid and stops at the first space.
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
    // Polls for up to 10 s until sleep runs as a child of the shell.
    for (int i = 0; i < 1000 && sleepers.empty(); ++i) {
        sleepers = children_named(pid, "sleep");
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_EQ(sleepers.size(), 1u);
    // Called this time with a live session, it kills the shell and its foreground job.
    close_terminal_on_destroy(manager());
    EXPECT_EQ(wait_exit(6), 137u);
    EXPECT_TRUE(process_gone(pid));
    // The foreground sleep ends together with the shell.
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
        // Every kind other than Destroyed leaves the live shell running.
        app::close_terminal_on_destroy({"main"}, {kind}, dispatcher_.managed());
    }
    EXPECT_EQ(write(*id, "echo alive$((2*21))\r"), "ok null");
    EXPECT_TRUE(wait_output(12, "alive42"));
    // Only a Destroyed event stops the session.
    app::close_terminal_on_destroy({"main"}, {Kind::Destroyed}, dispatcher_.managed());
    EXPECT_EQ(wait_exit(12), 137u);
    EXPECT_TRUE(process_gone(pid));
    EXPECT_EQ(write(*id, "x"), "Terminal session is no longer available");
    // Nothing live any more: nothing happens.
    app::close_terminal_on_destroy({"main"}, {Kind::Destroyed}, dispatcher_.managed());
}

TEST_F(TerminalCommands, OutputIsForwardedAsReadNeverDecoded) {
    auto id = create("sh", "", 9);
    ASSERT_TRUE(id);
    // The two bytes of "é" arrive in separate reads; an invalid byte passes unchanged.
    EXPECT_EQ(write(*id, "printf '<\\303'; sleep 0.5; printf '\\251\\377>\\n'\r"), "ok null");
    // The bytes pass through unchanged, so the decoded output holds the exact sequence, including
    // the invalid 0xFF.
    EXPECT_TRUE(wait_output(9, "<\xc3\xa9\xff>"));
    bool split = false;
    for (const auto& message : sink_->messages_of(9)) {
        if (message["type"] != "output")
            continue;
        const std::string data = message["data"];
        // Each output event's Base64 text stays within this bound.
        EXPECT_LE(data.size(), 21'848u);
        auto bytes = base64_decode_strict(data);
        ASSERT_TRUE(bytes) << data;  // standard Base64 with padding
        // An event ending in '<' then 0xC3 shows that output is forwarded per read, without
        // waiting to complete a UTF-8 character.
        split = split ||
                (bytes->size() >= 2 && (*bytes)[bytes->size() - 2] == '<' && bytes->back() == 0xC3);
    }
    EXPECT_TRUE(split);
}

TEST_F(TerminalCommands, ResizeIsVisibleToTheShell) {
    auto id = create("bash", "", 4, 80, 24);
    ASSERT_TRUE(id);
    EXPECT_EQ(write(*id, "stty size\r"), "ok null");
    // The size given at creation is 80 columns by 24 rows, which stty reports as rows then
    // columns.
    EXPECT_TRUE(wait_output(4, "24 80\r\n"));
    EXPECT_EQ(resize(*id, 120, 40), "ok null");
    EXPECT_EQ(write(*id, "stty size; echo \"<$TERM|$COLORTERM>\"\r"), "ok null");
    EXPECT_TRUE(wait_output(4, "40 120\r\n")) << sink_->output(4);
    // TERM and COLORTERM are set for the shell by the manager; the command gives neither.
    EXPECT_TRUE(wait_output(4, "<xterm-256color|truecolor>"));
}

TEST_F(TerminalCommands, BrokenLocksAnswerTheirMessages) {
    auto id = create("sh", "", 1);
    ASSERT_TRUE(id);
    auto handles = Access::live_handles(manager());
    // A broken writer lock refuses writes only; resize goes through the master lock, which is
    // still intact.
    Access::break_lock(*handles.writer);
    EXPECT_EQ(write(*id, "x"), "Terminal input lock is unavailable");
    EXPECT_EQ(resize(*id, 90, 30), "ok null");
    Access::break_lock(*handles.master);
    EXPECT_EQ(resize(*id, 90, 30), "Terminal resize lock is unavailable");

    // A broken creation lock refuses before the live session is touched.
    TerminalManager other;
    // A separate manager, so breaking its creation lock leaves the fixture's session alone.
    Access::break_create_lock(other);
    // The sink accepts every event and is never called, since creation is refused first.
    auto refused =
        other.create("sh", "", 80, 24, [](const TerminalEvent&, OutputTakenUp) { return true; });
    EXPECT_EQ(refused, std::unexpected(std::string("Terminal creation lock is unavailable")));

    // Stopping still kills the shell and releases what it can.
    EXPECT_EQ(close(*id), "ok null");
    // Close kills the shell even with the writer and master locks broken.
    EXPECT_EQ(wait_exit(1), 137u);

    auto next = create("sh", "", 2);
    ASSERT_TRUE(next);
    // The handles are copied before the lock breaks; afterwards they are the only way to reach
    // session 2.
    const SessionHandles stranded = Access::live_handles(manager());
    Access::break_session_lock(manager());
    const std::string broken = "Terminal session lock is unavailable";
    EXPECT_EQ(write(*next, "x"), broken);
    EXPECT_EQ(resize(*next, 80, 24), broken);
    EXPECT_EQ(close(*next), broken);
    manager().shutdown();  // skips the broken lock, reports nothing
    // A creation that cannot store its session does not keep it: its shell is stopped.
    EXPECT_EQ(create("sh", "", 3), std::unexpected(broken));
    // The shell of the refused creation was still started and then killed, so its channel reports
    // 137.
    EXPECT_EQ(wait_exit(3), 137u);
    // The session stored before the lock broke is out of reach now; end its shell here.
    TerminalSession(*next, std::make_shared<std::atomic<bool>>(true), stranded).stop();
    // Stopping through the copied handles kills session 2's shell.
    EXPECT_EQ(wait_exit(2), 137u);
}

// The Base64 text of the 64 KiB piece `index` of a stream of numbered lines.
std::string input_piece(const std::string& stream, std::size_t index) {
    // A piece is 65,536 bytes, the largest input one write accepts, and the last piece may be
    // shorter. substr throws when the start lies past the end, so callers keep index * kPiece
    // below the stream's size.
    constexpr std::size_t kPiece = 65'536;
    return base64_of(std::string_view(stream).substr(index * kPiece, kPiece));
}

TEST_F(TerminalCommands, InputPendingWhenTheShellEndsIsDroppedAndExitArrives) {
    auto id = create("sh", "", 20);
    ASSERT_TRUE(id);
    // The shell becomes a program that never reads; the input below fills the terminal's
    // queue and waits behind it.
    EXPECT_EQ(write(*id, "exec sleep 2\r"), "ok null");
    // The echo of the typed command shows the shell has taken the line in.
    ASSERT_TRUE(wait_output(20, "exec sleep 2"));
    // Three pieces, 196,608 bytes, that sleep never reads.
    const std::string stream(3 * 65'536, 'x');
    for (std::size_t piece = 0; piece < 3; ++piece) {
        EXPECT_EQ(
            outcome("terminal_write", {{"sessionId", *id}, {"data", input_piece(stream, piece)}}),
            "ok null");
    }
    // Every write answered while the program still ran.
    for (const auto& message : sink_->messages_of(20))
        EXPECT_NE(message["type"], "exit");
    // sleep ends normally with 0, and the input still pending is dropped without holding up the
    // exit event.
    EXPECT_EQ(wait_exit(20), 0u);
    // The record stays until closed, as with any shell that exits by itself.
    EXPECT_EQ(write(*id, "x"), "Terminal process has exited");
    EXPECT_EQ(close(*id), "ok null");
}

TEST_F(TerminalCommands, NonReadingProgramHoldsUpOnlyItsOwnInput) {
    auto id = create("sh", "", 21);
    ASSERT_TRUE(id);
    EXPECT_EQ(write(*id, "sleep 60\r"), "ok null");
    ASSERT_TRUE(wait_output(21, "sleep 60"));
    // Input is taken until the pending amount reaches its bound, then refused with a reason;
    // the terminal's own queue holds a little of it. Whole lines, which the terminal keeps
    // for the program (a line without its end would be cut at the terminal's line limit).
    std::string stream;
    // 63 'y' and a newline make 64-byte lines, so each 65,536-byte piece holds exactly 1,024 whole
    // lines.
    while (stream.size() < 65'536)
        stream += std::string(63, 'y') + "\n";
    const std::string piece = input_piece(stream, 0);
    std::size_t accepted = 0;
    std::string refusal;
    // At most 300 pieces are sent; the loop stops at the first refusal.
    for (std::size_t i = 0; i < 300 && refusal.empty(); ++i) {
        auto answer = outcome("terminal_write", {{"sessionId", *id}, {"data", piece}});
        if (answer == "ok null")
            ++accepted;
        else
            refusal = answer;
    }
    // At least kMaxPendingInput worth of pieces is accepted. Up to 8 more may fit in what the
    // terminal's own queue absorbs.
    EXPECT_GE(accepted, kMaxPendingInput / 65'536);
    EXPECT_LE(accepted, kMaxPendingInput / 65'536 + 8);
    EXPECT_TRUE(refusal.starts_with(
        "Failed to write to terminal: the program is not reading its input, and "))
        << refusal;
    // The other commands are served meanwhile, and the session stops at once.
    EXPECT_EQ(resize(*id, 100, 30), "ok null");
    // Close is answered at once although input is still pending.
    EXPECT_EQ(close(*id), "ok null");
    // The shell is killed by SIGKILL (128 + 9 = 137).
    EXPECT_EQ(wait_exit(21), 137u);
}

TEST_F(TerminalCommands, LargeInputArrivesWholeAndInOrderWhenTheProgramReadsLate) {
    TempDir work;
    auto id = create("sh", work.str(), 22);
    ASSERT_TRUE(id);
    // Raw mode, so that the line discipline passes every byte as it is; the program starts
    // reading a second after the input began to arrive.
    EXPECT_EQ(write(*id,
                    "stty raw -echo; echo READY; sleep 1; head -c 10000000 > got; "
                    "echo; echo FIN$((40+2))\r"),
              "ok null");
    // The typed line contains "READY;", so "READY\n" matches only the output. Raw mode prints it
    // without "\r".
    ASSERT_TRUE(wait_output(22, "READY\n"));
    std::string stream;
    stream.reserve(10'000'000);
    // Each line is nine digits and a newline, ten bytes, so the loop makes exactly 1,000,000 lines
    // and the resize changes nothing.
    for (int line = 0; stream.size() < 10'000'000; ++line) {
        char text[16];
        std::snprintf(text, sizeof text, "%09d\n", line);
        stream += text;
    }
    stream.resize(10'000'000);
    // 10,000,000 bytes make 153 pieces; the last one holds 38,528 bytes.
    for (std::size_t piece = 0; piece * 65'536 < stream.size(); ++piece) {
        ASSERT_EQ(
            outcome("terminal_write", {{"sessionId", *id}, {"data", input_piece(stream, piece)}}),
            "ok null")
            << piece;
    }
    // FIN42 appears only after head has taken all 10,000,000 bytes and exited. The wait is 120 s
    // because the transfer is large.
    ASSERT_TRUE(sink_->wait_until(
        [](const auto& messages) {
            return RecordingSink::decoded_output(messages, 22).find("FIN42") != std::string::npos;
        },
        120s));
    // The file head wrote is read back whole, sized from the file itself.
    std::string received(std::filesystem::file_size(work.path() / "got"), '\0');
    std::ifstream(work.path() / "got", std::ios::binary)
        .read(received.data(), static_cast<std::streamsize>(received.size()));
    ASSERT_EQ(received.size(), stream.size());
    // The file is compared with the stream byte for byte, so any loss, repeat or reordering fails.
    EXPECT_TRUE(received == stream);
}

// What a session's threads delivered; shared with them, as they may outlive the test.
struct Delivered {
    std::mutex mutex;
    std::condition_variable changed;
    // outputs counts output events only; calls counts every call, whatever the event.
    int outputs = 0;
    int calls = 0;
    std::optional<std::uint32_t> exit_code;

    template <class Predicate>
    bool wait_until(Predicate predicate) {
        std::unique_lock lock(mutex);
        // Waits at most kTimeout; a false return means the predicate never held.
        return changed.wait_for(lock, kTimeout, predicate);
    }
};

TEST(TerminalManagerEvents, FailedDeliveryEndsOnlyTheOutputThread) {
    TerminalManager manager;
    auto delivered = std::make_shared<Delivered>();
    // The sink returns false for every event, and it records the event before notifying, all under
    // the mutex.
    auto events = [delivered](const TerminalEvent& event, OutputTakenUp) {
        std::lock_guard lock(delivered->mutex);
        delivered->changed.notify_all();
        if (event.type == TerminalEvent::Type::Exit)
            delivered->exit_code = event.code;
        if (event.type == TerminalEvent::Type::Output)
            ++delivered->outputs;
        return false;  // the page dropped its channel
    };
    auto id = manager.create("sh", "", 80, 24, events);
    ASSERT_TRUE(id) << id.error();
    // The first output is delivered before the failure stops output forwarding.
    ASSERT_TRUE(delivered->wait_until([&] { return delivered->outputs >= 1; }));
    // The shell runs on and takes input; the waiter still reports its end.
    EXPECT_TRUE(manager.write(*id, base64_of("echo more; exit 9\r")));
    ASSERT_TRUE(delivered->wait_until([&] { return delivered->exit_code.has_value(); }));
    std::lock_guard lock(delivered->mutex);
    EXPECT_EQ(*delivered->exit_code, 9u);
    // Only the first output was delivered: returning false ended the output thread, while the exit
    // event still arrived.
    EXPECT_EQ(delivered->outputs, 1);
}

TEST(TerminalManagerEvents, ThrowingSinkDoesNotTakeTheProcessDown) {
    TerminalManager manager;
    auto delivered = std::make_shared<Delivered>();
    // The sink throws on every call after counting it.
    auto id =
        manager.create("sh", "", 80, 24, [delivered](const TerminalEvent&, OutputTakenUp) -> bool {
            std::lock_guard lock(delivered->mutex);
            ++delivered->calls;
            delivered->changed.notify_all();
            throw std::runtime_error("channel gone");
        });
    ASSERT_TRUE(id);
    EXPECT_TRUE(manager.write(*id, base64_of("exit 0\r")));
    // The first output and the exit both reach the sink.
    EXPECT_TRUE(delivered->wait_until([&] { return delivered->calls >= 2; }));
}

// A page that takes output up only when the test lets it.
struct PacedPage {
    std::mutex mutex;
    std::condition_variable changed;
    std::string output;  // every output byte, in the order sent
    // Callbacks for output events the page has not yet taken up, in arrival order.
    std::vector<OutputTakenUp> untaken;
    bool taking = false;  // take each event up as it comes
    bool exited = false;

    template <class Predicate>
    bool wait_until(Predicate predicate, std::chrono::milliseconds timeout = kTimeout) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, timeout, predicate);
    }
    std::size_t received() {
        std::lock_guard lock(mutex);
        return output.size();
    }
    // Calls every held callback under the mutex, then lets each later event be taken up as it
    // arrives.
    void take_everything_from_now_on() {
        std::lock_guard lock(mutex);
        taking = true;
        for (auto& taken_up : untaken)
            taken_up();
        untaken.clear();
    }
};

// Records each output's decoded bytes before deciding to take it up now or hold its callback. It
// returns true every time, so delivery itself never fails.
TerminalEventSink paced_sink(const std::shared_ptr<PacedPage>& page) {
    return [page](const TerminalEvent& event, OutputTakenUp taken_up) {
        std::lock_guard lock(page->mutex);
        if (event.type == TerminalEvent::Type::Output) {
            auto bytes = base64_decode_strict(event.data);
            page->output.append(bytes->begin(), bytes->end());
            if (page->taking)
                taken_up();
            else
                page->untaken.push_back(std::move(taken_up));
        }
        // Once set, exited stays true.
        page->exited = page->exited || event.type == TerminalEvent::Type::Exit;
        page->changed.notify_all();
        return true;
    };
}

TEST(TerminalManagerEvents, OutputWaitsForThePageAndResumesWhole) {
    TerminalManager manager;
    auto page = std::make_shared<PacedPage>();
    auto id = manager.create("sh", "", 80, 24, paced_sink(page));
    ASSERT_TRUE(id) << id.error();
    // About 2.7 MB of numbered lines, while the page takes nothing up.
    EXPECT_TRUE(manager.write(*id, base64_of("seq 1 400000; echo END$((1+1))\r")));
    // Output stops once about kMaxOutputInFlight bytes are untaken.
    ASSERT_TRUE(page->wait_until([&] { return page->output.size() >= kMaxOutputInFlight; }));
    std::this_thread::sleep_for(500ms);
    const std::size_t held = page->received();
    // The 500 ms pause gives the reader time to overrun; at most one more buffer may arrive beyond
    // the bound.
    EXPECT_LE(held, kMaxOutputInFlight + kOutputBufferSize);
    std::this_thread::sleep_for(300ms);
    // Nothing more arrives while the page still takes nothing up.
    EXPECT_EQ(page->received(), held);

    // Taking up the held output lets forwarding resume.
    page->take_everything_from_now_on();
    ASSERT_TRUE(
        page->wait_until([&] { return page->output.find("END2\r\n") != std::string::npos; }, 120s));
    // Every line once, in order.
    std::string expected;
    // seq's newlines reach the page as "\r\n" through the terminal.
    for (int line = 1; line <= 400'000; ++line)
        expected += std::to_string(line) + "\r\n";
    expected += "END2\r\n";
    std::lock_guard lock(page->mutex);
    // The whole sequence is searched as one run: no line lost, repeated or out of order across the
    // pause.
    EXPECT_NE(page->output.find(expected), std::string::npos);
}

TEST(TerminalManagerEvents, StoppingASessionHeldByThePageEndsItsThreads) {
    TerminalManager manager;
    auto page = std::make_shared<PacedPage>();
    auto id = manager.create("sh", "", 80, 24, paced_sink(page));
    ASSERT_TRUE(id) << id.error();
    // yes writes without end, so output fills the in-flight bound almost at once.
    EXPECT_TRUE(manager.write(*id, base64_of("yes\r")));
    ASSERT_TRUE(page->wait_until([&] { return page->output.size() >= kMaxOutputInFlight; }));
    // Closing while the page still holds all output must not block.
    EXPECT_TRUE(manager.close(*id));
    ASSERT_TRUE(page->wait_until([&] { return page->exited; }));
    // Both threads let go of the sink although the page never took their output up.
    for (int i = 0; i < 3000 && page.use_count() > 1; ++i)
        std::this_thread::sleep_for(10ms);
    // A count of one means only the test's pointer is left; both session threads have released
    // their copies of the sink.
    EXPECT_EQ(page.use_count(), 1);
}

// directory_iterator skips "." and "..". Under /proc/self/fd the iterator's own descriptor is
// counted, the same in every count.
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
    std::size_t threads = count_entries("/proc/self/task");
    for (int i = 0; i < 10; ++i) {
        std::this_thread::sleep_for(50ms);
        // The baseline is the smallest of eleven samples over about 500 ms, so threads still
        // ending from the warm-up are not counted.
        threads = std::min(threads, count_entries("/proc/self/task"));
    }
    // Descriptor baseline taken after the warm-up, once whatever is opened only once is already
    // open.
    const std::size_t fds = count_entries("/proc/self/fd");
    for (std::uint32_t cycle = 0; cycle < 200; ++cycle) {
        // Each create stops the previous session, and each close stops the one just made. Channels
        // 100 to 299 keep their exit events apart.
        auto id = create("sh", "", 100 + cycle);
        ASSERT_TRUE(id) << id.error();
        EXPECT_EQ(write(*id, "echo hi\r"), "ok null");
        EXPECT_EQ(close(*id), "ok null");
    }
    // Every one of the 200 shells must report its exit.
    for (std::uint32_t cycle = 0; cycle < 200; ++cycle)
        ASSERT_TRUE(wait_exit(100 + cycle)) << cycle;
    EXPECT_EQ(settled(threads), threads);
    EXPECT_EQ(count_entries("/proc/self/fd"), fds);
    // Every child was reaped: none is left, not even as a zombie.
    int status = 0;
    errno = 0;
    // waitpid(-1, WNOHANG) returns 0 while a child still runs and a pid for an unreaped one. Only
    // -1 with ECHILD means no child is left at all.
    EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

}  // namespace
}  // namespace lyrnox::terminal
