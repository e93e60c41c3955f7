// GCC 12 sees the dispatcher's optional<Channel> argument slot as possibly uninitialised.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/dispatcher.hpp"
#include "desktop/channel_queue.hpp"

namespace lyrnox::desktop {
namespace {

// A main loop of the test's own: scheduled functions wait until run() is called.
struct FakeLoop {
    std::mutex mutex;
    std::deque<std::function<void()>> pending;
    std::vector<std::string> batches;
    // The page's answers to the batches with paced messages, run by the test.
    std::vector<std::function<void()>> answers;

    void schedule(std::function<void()> function) {
        std::lock_guard lock(mutex);
        pending.push_back(std::move(function));
    }
    void run() {
        for (;;) {
            std::function<void()> next;
            {
                std::lock_guard lock(mutex);
                if (pending.empty())
                    return;
                next = std::move(pending.front());
                pending.pop_front();
            }
            next();
        }
    }
    // The messages the batches delivered, as [channel, message] pairs.
    std::vector<std::pair<std::uint32_t, nlohmann::json>> delivered() const {
        std::vector<std::pair<std::uint32_t, nlohmann::json>> out;
        for (const std::string& text : batches) {
            auto batch = nlohmann::json::parse(text);
            for (const auto& entry : batch)
                out.emplace_back(entry[0].get<std::uint32_t>(), entry[1]);
        }
        return out;
    }
};

std::shared_ptr<ChannelQueue> make_queue(FakeLoop& loop) {
    return std::make_shared<ChannelQueue>(
        [&loop](std::function<void()> f) { loop.schedule(std::move(f)); },
        [&loop](std::string batch, std::function<void()> taken_up) {
            loop.batches.push_back(std::move(batch));
            if (taken_up)
                loop.answers.push_back(std::move(taken_up));
        });
}

TEST(Channels, AReferenceFromThePageReachesItsChannel) {
    FakeLoop loop;
    app::Dispatcher dispatcher(make_queue(loop));
    dispatcher.add(
        "echo_on",
        [](const std::string& text, app::Channel channel) {
            channel.send(nlohmann::json{{"text", text}}.dump());
            return channel.id() + 0ull;
        },
        app::arg::Text{"text"}, app::arg::ChannelRef{"onEvent"});
    for (std::uint32_t id : {0u, 7u, 4294967295u}) {
        loop.batches.clear();
        const std::string args =
            nlohmann::json{{"text", "a\"b</script>"}, {"onEvent", app::channel_reference(id)}}
                .dump();
        auto answer = dispatcher.invoke({"echo_on", std::string_view(args)});
        ASSERT_TRUE(answer.ok()) << answer.text;
        EXPECT_EQ(answer.text, std::to_string(id));
        loop.run();
        auto delivered = loop.delivered();
        ASSERT_EQ(delivered.size(), 1u);
        EXPECT_EQ(delivered[0].first, id);
        EXPECT_EQ(delivered[0].second["text"], "a\"b</script>");
    }
    auto refused =
        dispatcher.invoke({"echo_on", std::string_view(R"({"text":"x","onEvent":"7"})")});
    EXPECT_FALSE(refused.ok());
}

TEST(Channels, MessagesFromManyThreadsArriveOncePerThreadInOrderAndBatched) {
    FakeLoop loop;
    auto queue = make_queue(loop);
    constexpr int kThreads = 4;
    constexpr int kMessages = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&queue, t] {
            for (int i = 0; i < kMessages; ++i)
                queue->send(static_cast<std::uint32_t>(t), std::to_string(i));
        });
    for (std::thread& thread : threads)
        thread.join();
    loop.run();
    std::map<std::uint32_t, int> next;
    std::size_t total = 0;
    for (const auto& [channel, message] : loop.delivered()) {
        EXPECT_EQ(message.get<int>(), next[channel]++) << "channel " << channel;
        ++total;
    }
    EXPECT_EQ(total, static_cast<std::size_t>(kThreads * kMessages));
    // Everything sent before the loop ran went out in one evaluation.
    EXPECT_EQ(loop.batches.size(), 1u);
    // Nothing left: a later message schedules a new flush.
    queue->send(9, "null");
    loop.run();
    EXPECT_EQ(loop.batches.size(), 2u);
}

TEST(Channels, NothingIsDeliveredAfterTheQueueClosed) {
    FakeLoop loop;
    auto queue = make_queue(loop);
    queue->send(1, "1");  // scheduled before the window went away
    queue->close();
    queue->send(1, "2");  // a shell's exit after the window closed
    loop.run();
    EXPECT_TRUE(loop.batches.empty());
    EXPECT_TRUE(loop.pending.empty());
}

TEST(Channels, PacedMessagesAreTakenUpWhenThePageAnswersTheirBatch) {
    FakeLoop loop;
    auto queue = make_queue(loop);
    std::vector<int> taken;
    queue->send_paced(1, "1", [&] { taken.push_back(1); });
    queue->send(1, "2");
    queue->send_paced(2, "3", [&] { taken.push_back(3); });
    loop.run();
    ASSERT_EQ(loop.batches.size(), 1u);
    ASSERT_EQ(loop.answers.size(), 1u);
    EXPECT_TRUE(taken.empty());
    loop.answers[0]();
    EXPECT_EQ(taken, (std::vector<int>{1, 3}));
    // A batch without paced messages asks for no answer.
    queue->send(1, "4");
    loop.run();
    EXPECT_EQ(loop.batches.size(), 2u);
    EXPECT_EQ(loop.answers.size(), 1u);
    // Closing counts what is queued, and whatever comes later, as taken up: nobody waits on
    // a page that is gone.
    queue->send_paced(1, "5", [&] { taken.push_back(5); });
    queue->close();
    queue->send_paced(1, "6", [&] { taken.push_back(6); });
    EXPECT_EQ(taken, (std::vector<int>{1, 3, 5, 6}));
    loop.run();
    EXPECT_EQ(loop.batches.size(), 2u);
}

TEST(Channels, PacedMessagesGoInScriptsOfBoundedSizeInOrder) {
    FakeLoop loop;
    auto queue = make_queue(loop);
    const std::string big(ChannelQueue::kPacedBytesPerBatch / 2, 'x');
    int taken = 0;
    for (int i = 0; i < 5; ++i)
        queue->send_paced(1, "\"" + std::to_string(i) + big + "\"", [&] { ++taken; });
    loop.run();
    // Two paced messages fill a batch; each batch is answered on its own.
    ASSERT_EQ(loop.batches.size(), 3u);
    ASSERT_EQ(loop.answers.size(), 3u);
    loop.answers[0]();
    EXPECT_EQ(taken, 2);
    loop.answers[2]();
    loop.answers[1]();
    EXPECT_EQ(taken, 5);
    int next = 0;
    for (const auto& [channel, message] : loop.delivered())
        EXPECT_TRUE(message.get<std::string>().starts_with(std::to_string(next++)));
    EXPECT_EQ(next, 5);
}

TEST(Channels, AnEmptyMessageTravelsAsNull) {
    EXPECT_EQ(ChannelQueue::batch_json({{3, ""}, {4, "{\"a\":1}"}}), "[[3,null],[4,{\"a\":1}]]");
}

}  // namespace
}  // namespace lyrnox::desktop
