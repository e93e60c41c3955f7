// Terminal output: events as the page gets them, bytes forwarded as read, a sink that fails,
// output that waits for the page to take it up, and a flood gathered into large messages.

#include "terminal_fixture.hpp"

#include <algorithm>

namespace lyrnox::terminal {
namespace {

using namespace std::chrono_literals;
using testing::base64_of;
using testing::kTimeout;
using testing::TerminalCommands;

TEST_F(TerminalCommands, EventsAreCompactJsonInKeyOrder) {
    auto id = create("sh", "", 8);
    ASSERT_TRUE(id);
    EXPECT_EQ(write(*id, "exit 5\r"), "ok null");
    EXPECT_EQ(wait_exit(8), 5u);
    const std::string prefix =
        R"({"type":"output","session_id":)" + std::to_string(*id) + R"(,"data":")";
    int exits = 0;
    for (const auto& message : sink_->raw_of(8)) {
        if (message.starts_with(prefix) && message.ends_with("\"}"))
            continue;
        EXPECT_EQ(message,
                  R"({"type":"exit","session_id":)" + std::to_string(*id) + R"(,"code":5})");
        ++exits;
    }
    EXPECT_EQ(exits, 1);
}

TEST_F(TerminalCommands, OutputIsForwardedAsReadNeverDecoded) {
    auto id = create("sh", "", 9);
    ASSERT_TRUE(id);
    // The two bytes of "é" arrive in separate reads; an invalid byte passes unchanged.
    EXPECT_EQ(write(*id, "printf '<\\303'; sleep 0.5; printf '\\251\\377>\\n'\r"), "ok null");
    EXPECT_TRUE(wait_output(9, "<\xc3\xa9\xff>"));
    bool split = false;
    for (const auto& message : sink_->messages_of(9)) {
        if (message["type"] != "output")
            continue;
        const std::string data = message["data"];
        EXPECT_LE(data.size(), (kOutputBufferSize + 2) / 3 * 4);
        auto bytes = base64_decode_strict(data);
        ASSERT_TRUE(bytes) << data;  // standard Base64 with padding
        split = split ||
                (bytes->size() >= 2 && (*bytes)[bytes->size() - 2] == '<' && bytes->back() == 0xC3);
    }
    EXPECT_TRUE(split);
}

// What a session's threads delivered; shared with them, as they may outlive the test.
struct Delivered {
    std::mutex mutex;
    std::condition_variable changed;
    int outputs = 0;
    int calls = 0;
    std::optional<std::uint32_t> exit_code;

    template <class Predicate>
    bool wait_until(Predicate predicate) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, kTimeout, predicate);
    }
};

TEST(TerminalManagerEvents, FailedDeliveryEndsOnlyTheOutputThread) {
    TerminalManager manager;
    auto delivered = std::make_shared<Delivered>();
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
    ASSERT_TRUE(delivered->wait_until([&] { return delivered->outputs >= 1; }));
    // The shell runs on and takes input; the waiter still reports its end.
    EXPECT_TRUE(manager.write(*id, base64_of("echo more; exit 9\r")));
    ASSERT_TRUE(delivered->wait_until([&] { return delivered->exit_code.has_value(); }));
    std::lock_guard lock(delivered->mutex);
    EXPECT_EQ(*delivered->exit_code, 9u);
    EXPECT_EQ(delivered->outputs, 1);
}

TEST(TerminalManagerEvents, ThrowingSinkDoesNotTakeTheProcessDown) {
    TerminalManager manager;
    auto delivered = std::make_shared<Delivered>();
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
    void take_everything_from_now_on() {
        std::lock_guard lock(mutex);
        taking = true;
        for (auto& taken_up : untaken)
            taken_up();
        untaken.clear();
    }
};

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
    ASSERT_TRUE(page->wait_until([&] { return page->output.size() >= kMaxOutputInFlight; }));
    std::this_thread::sleep_for(500ms);
    const std::size_t held = page->received();
    EXPECT_LE(held, kMaxOutputInFlight + kOutputBufferSize);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(page->received(), held);

    page->take_everything_from_now_on();
    ASSERT_TRUE(
        page->wait_until([&] { return page->output.find("END2\r\n") != std::string::npos; }, 120s));
    // Every line once, in order.
    std::string expected;
    for (int line = 1; line <= 400'000; ++line)
        expected += std::to_string(line) + "\r\n";
    expected += "END2\r\n";
    std::lock_guard lock(page->mutex);
    EXPECT_NE(page->output.find(expected), std::string::npos);
}

TEST(TerminalManagerEvents, FloodWhileThePageIsBusyArrivesInLargeMessages) {
    TerminalManager manager;
    auto page = std::make_shared<PacedPage>();
    // The size of every output message, guarded by the page's mutex.
    auto sizes = std::make_shared<std::vector<std::size_t>>();
    auto id = manager.create("sh", "", 80, 24,
                             [page, sizes, record = paced_sink(page)](const TerminalEvent& event,
                                                                      OutputTakenUp taken_up) {
                                 if (event.type == TerminalEvent::Type::Output) {
                                     std::lock_guard lock(page->mutex);
                                     sizes->push_back(base64_decode_strict(event.data)->size());
                                 }
                                 return record(event, std::move(taken_up));
                             });
    ASSERT_TRUE(id) << id.error();
    EXPECT_TRUE(manager.write(*id, base64_of("seq 1 100000; echo END$((1+1))\r")));
    // The page takes nothing up for now: after the first message it is busy, and the output
    // thread gathers reads until its window is full.
    ASSERT_TRUE(page->wait_until([&] { return page->output.size() >= kMaxOutputInFlight; }));
    page->take_everything_from_now_on();
    ASSERT_TRUE(
        page->wait_until([&] { return page->output.find("END2\r\n") != std::string::npos; }, 120s));
    std::lock_guard lock(page->mutex);
    // One read of a pseudo terminal gives at most 4 KiB; reads were gathered into messages.
    const std::size_t largest = *std::max_element(sizes->begin(), sizes->end());
    EXPECT_GE(largest, kOutputBufferSize / 2);
    EXPECT_LE(largest, kOutputBufferSize);
    std::string expected;
    for (int line = 1; line <= 100'000; ++line)
        expected += std::to_string(line) + "\r\n";
    EXPECT_NE(page->output.find(expected + "END2\r\n"), std::string::npos);
}

TEST(TerminalManagerEvents, StoppingASessionHeldByThePageEndsItsThreads) {
    TerminalManager manager;
    auto page = std::make_shared<PacedPage>();
    auto id = manager.create("sh", "", 80, 24, paced_sink(page));
    ASSERT_TRUE(id) << id.error();
    EXPECT_TRUE(manager.write(*id, base64_of("yes\r")));
    ASSERT_TRUE(page->wait_until([&] { return page->output.size() >= kMaxOutputInFlight; }));
    EXPECT_TRUE(manager.close(*id));
    ASSERT_TRUE(page->wait_until([&] { return page->exited; }));
    // Both threads let go of the sink although the page never took their output up.
    for (int i = 0; i < 3000 && page.use_count() > 1; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(page.use_count(), 1);
}

}  // namespace
}  // namespace lyrnox::terminal
