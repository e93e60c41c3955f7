#include "terminal/output_window.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace lyrnox::terminal {
namespace {

using namespace std::chrono_literals;
constexpr std::size_t KiB = 1024;

// A window on a clock that the test moves.
struct PacedWindow {
    OutputWindow::Clock::time_point now{};
    OutputWindow window{{}, [this] { return now; }};

    // The page takes `bytes` up, spread over `duration`, in pieces of 16 KiB.
    void take_up(std::size_t bytes, OutputWindow::Clock::duration duration) {
        const long pieces = static_cast<long>((bytes + 16 * KiB - 1) / (16 * KiB));
        const auto start = now;
        for (long i = 1; i <= pieces; ++i) {
            now = start + duration * i / pieces;
            window.sent(16 * KiB);
            window.taken_up(16 * KiB);
        }
    }
};

TEST(OutputWindow, IsSizedByThePacePageTookOutputUpLately) {
    struct Case {
        const char* what;
        std::size_t bytes;
        std::chrono::milliseconds over;
        std::size_t limit;
    };
    const Case cases[] = {
        {"nothing measured yet", 0, 0ms, kMaxOutputInFlight},
        {"a flood of short lines, 800 KB a second", 80 * KiB, 100ms, kMaxOutputInFlight},
        {"plain text, 8 MB a second", 800 * KiB, 100ms, 400 * KiB},
        {"a page faster than the ceiling", 10240 * KiB, 100ms, kOutputInFlightCeiling},
        {"output after a pause", 1024 * KiB, 10s, kMaxOutputInFlight},
    };
    for (const Case& c : cases) {
        PacedWindow paced;
        paced.take_up(c.bytes, c.over);
        EXPECT_EQ(paced.window.limit(), c.limit) << c.what;
        EXPECT_EQ(paced.window.in_flight(), 0u) << c.what;
    }
}

TEST(OutputWindow, FollowsThePageFromPeriodToPeriod) {
    PacedWindow paced;
    // Less than a period measures nothing.
    paced.take_up(800 * KiB, 50ms);
    EXPECT_EQ(paced.window.limit(), kMaxOutputInFlight);
    paced.take_up(800 * KiB, 50ms);
    EXPECT_EQ(paced.window.limit(), 800 * KiB);
    // Output that the page parses slowly shrinks the window at the next period.
    paced.take_up(96 * KiB, 100ms);
    EXPECT_EQ(paced.window.limit(), kMaxOutputInFlight);
}

TEST(OutputWindow, HoldsTheSenderWhileFullUntilTakenUpOrOpened) {
    OutputWindow window;
    window.sent(kMaxOutputInFlight);
    std::atomic<int> passed = 0;
    std::thread sender([&] {
        window.wait_for_room();
        ++passed;
        window.sent(kMaxOutputInFlight);
        window.wait_for_room();
        ++passed;
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(passed, 0);
    window.taken_up(1);
    while (passed < 1)
        std::this_thread::yield();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(passed, 1);
    window.open();
    sender.join();
    EXPECT_EQ(passed, 2);
    // A carrier that answers more than was sent empties the window, no further.
    window.taken_up(4 * kMaxOutputInFlight);
    EXPECT_EQ(window.in_flight(), 0u);
}

}  // namespace
}  // namespace lyrnox::terminal
