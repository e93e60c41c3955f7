/*
 * Tests BreakableLock: a guard from lock() reaches the value, and a normal release keeps the lock
 * usable. An exception thrown while a guard is held makes later lock() calls fail. A guard taken
 * inside a destructor run by unrelated unwinding does not break it.
 */
#include "terminal/breakable_lock.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace lyrnox::terminal {
namespace {

TEST(BreakableLock, StaysUsableAfterNormalRelease) {
    BreakableLock<int> lock(1);
    {
        auto guard = lock.lock();
        ASSERT_TRUE(guard);
        **guard = 2;
    }
    auto guard = lock.lock();
    ASSERT_TRUE(guard);
    EXPECT_EQ(**guard, 2);
}

TEST(BreakableLock, HolderFailingBreaksItForGood) {
    BreakableLock<int> lock(1);
    EXPECT_THROW(
        {
            auto guard = lock.lock();
            throw std::runtime_error("holder failed");
        },
        std::runtime_error);
    // Asked twice: the lock stays broken and does not reset after one failed attempt.
    EXPECT_FALSE(lock.lock());
    EXPECT_FALSE(lock.lock());
}

TEST(BreakableLock, GuardTakenWhileUnwindingDoesNotBreakIt) {
    BreakableLock<int> lock(1);
    struct UsesLockWhenDestroyed {
        BreakableLock<int>& lock;
        // Runs while the exception below unwinds, taking and releasing a guard in the middle of
        // it.
        ~UsesLockWhenDestroyed() { EXPECT_TRUE(lock.lock()); }
    };
    try {
        UsesLockWhenDestroyed user{lock};
        throw std::runtime_error("unrelated");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(lock.lock());
}

}  // namespace
}  // namespace lyrnox::terminal
