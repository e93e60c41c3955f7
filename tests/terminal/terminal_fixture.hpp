/*
 * Test fixture that drives the terminal commands through a dispatcher and records what the
 * sessions send back. TerminalCommands registers the commands in SetUp, turns each call's JSON
 * arguments into text, and reports answers as rejection text or "ok <json>". Every message a
 * session sends lands in a RecordingSink, and the wait helpers block on it until the decoded
 * output or an exit event appears. TerminalManagerTestAccess reaches into a TerminalManager to
 * break its locks or read the live session's handles.
 */
#pragma once

// The terminal commands through the dispatcher, with real shells (sh and bash) on pseudo
// terminals: the fixture that creates, writes to, resizes and closes sessions, and a channel
// sink that records every message.

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <expected>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "app/commands.hpp"
#include "terminal/base64.hpp"
#include "terminal/terminal_manager.hpp"
#include "test_support.hpp"

namespace lyrnox::terminal {

struct TerminalManagerTestAccess {
    // A holder that fails while holding the lock leaves it broken.
    template <class T>
    static void break_lock(BreakableLock<T>& lock) {
        try {
            auto guard = lock.lock();
            throw std::runtime_error("holder failed");
        } catch (const std::runtime_error&) {
        }
    }
    static void break_session_lock(TerminalManager& manager) { break_lock(manager.session_); }
    static void break_create_lock(TerminalManager& manager) { break_lock(manager.create_lock_); }
    // Call this only while a session exists, because the slot is dereferenced twice without a
    // check.
    static SessionHandles live_handles(TerminalManager& manager) {
        auto slot = manager.session_.lock();
        return (**slot)->handles();
    }
};

namespace testing {

using namespace std::chrono_literals;
using json = nlohmann::json;

// Default wait for every helper that blocks on the sink.
inline constexpr auto kTimeout = 30s;

class RecordingSink : public app::ChannelSink {
  public:
    // The message is parsed before anything is stored, so text that is not JSON throws and leaves
    // both lists unchanged. notify_all wakes any wait_until so it re-checks its predicate.
    void send(std::uint32_t channel_id, std::string message) override {
        std::lock_guard lock(mutex_);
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

    // The predicate sees every channel's parsed messages and runs under the mutex, first at once
    // and then after each send. The result is false if the predicate still fails when the timeout
    // ends.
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

    // This is static and works on a given list so that wait_until predicates can use it while the
    // mutex is already held. Calling output() there would lock the non-recursive mutex a second
    // time. Output events are joined in arrival order.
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

inline std::string base64_of(std::string_view text) {
    return base64_encode({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

class TerminalCommands : public ::testing::Test {
  protected:
    // Only this channel-less setup order makes manager() valid: the terminal objects must be
    // managed before the commands that use them are registered.
    void SetUp() override {
        // The shells start with a home folder of their own: no start-up file of the user's
        // slows them down or changes what they print.
        home_env_.emplace("HOME", home_.str());
        app::manage_terminal_objects(dispatcher_.managed());
        app::register_terminal_commands(dispatcher_);
    }
    // Sessions are shut down here, before the members they write to are destroyed.
    void TearDown() override { manager().shutdown(); }

    TerminalManager& manager() { return *dispatcher_.managed().try_get<TerminalManager>(); }

    // The argument text lives in a local because invoke receives only a view of it.
    app::InvokeAnswer call(std::string_view name, const json& args) {
        const std::string text = args.dump();
        return dispatcher_.invoke({name, std::string_view(text)});
    }

    // The rejection text, or "ok <json>".
    std::string outcome(std::string_view name, const json& args) {
        auto answer = call(name, args);
        return answer.ok() ? "ok " + answer.json() : answer.text;
    }

    // Yields the new session id parsed from the answer, or the rejection text. Its events go to
    // sink channel `channel`.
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
        return outcome("terminal_write", {{"sessionId", id}, {"data", base64_of(data)}});
    }
    std::string resize(std::uint64_t id, int cols, int rows) {
        return outcome("terminal_resize", {{"sessionId", id}, {"cols", cols}, {"rows", rows}});
    }
    std::string close(std::uint64_t id) { return outcome("terminal_close", {{"sessionId", id}}); }

    // Matches against all output of the channel joined so far, so a needle split across two output
    // events is still found.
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
            for (const auto& [id, message] : messages)
                if (id == channel && message["type"] == "exit")
                    code = message["code"].template get<std::uint32_t>();
            return code.has_value();
        });
        return code;
    }

    // Asks the shell for its process id.
    pid_t shell_pid(std::uint64_t id, std::uint32_t channel) {
        // The carriage return acts as Enter. The echoed command line itself shows "pid=$$", and
        // `$` is not a digit, so only the expanded line, such as "pid=4242", matches.
        EXPECT_EQ(write(id, "echo pid=$$\r"), "ok null");
        auto pid = wait_output_group(channel, std::regex("pid=([0-9]+)"));
        // Returns -1 when no pid appeared within the timeout.
        return pid ? std::stoi(*pid) : -1;
    }

    TempDir home_;
    std::optional<ScopedEnv> home_env_;
    // It is declared before dispatcher_ because members are initialised in declaration order and
    // the dispatcher is built from this pointer.
    std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
    app::Dispatcher dispatcher_{sink_};
};

// Whether the process has ended, waiting up to ten seconds for it.
inline bool process_gone(pid_t pid) {
    // Signal 0 only tests whether the pid can be signalled. With 1000 checks spaced 10 ms apart,
    // the wait lasts up to ten seconds.
    for (int i = 0; i < 1000; ++i) {
        if (::kill(pid, 0) != 0)
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

}  // namespace testing
}  // namespace lyrnox::terminal
