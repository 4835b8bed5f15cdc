#include "app/state/Sleeper.h"

#include "tests/app/support/EventLoop.h"
#include "tests/app/support/FakeSleeper.h"

#include <gtest/gtest.h>
#include <optional>

namespace tidewell {
namespace {

using namespace std::chrono_literals;

QCoro::Task<> pause(Sleeper& sleeper, std::chrono::milliseconds length, std::stop_token stop,
                    std::optional<bool>& outcome) {
    outcome = co_await sleeper.sleep(length, std::move(stop));
}

TEST(SleeperTest, TimerPauseEndsOnItsTimerOrOnAStopRequest) {
    TimerSleeper sleeper;
    std::optional<bool> elapsed;
    pause(sleeper, 0ms, {}, elapsed);
    ASSERT_TRUE(test::runUntil([&] { return elapsed.has_value(); }));
    EXPECT_TRUE(*elapsed);

    // An hour-long pause must end as soon as it is cancelled.
    std::stop_source stop;
    std::optional<bool> cancelled;
    pause(sleeper, 1h, stop.get_token(), cancelled);
    test::drainEvents();
    EXPECT_FALSE(cancelled);
    stop.request_stop();
    ASSERT_TRUE(test::runUntil([&] { return cancelled.has_value(); }));
    EXPECT_FALSE(*cancelled);

    std::optional<bool> alreadyStopped;
    pause(sleeper, 1h, stop.get_token(), alreadyStopped);
    EXPECT_EQ(alreadyStopped, false);
}

TEST(SleeperTest, FakePausesEndWhenReleasedOrCancelled) {
    test::FakeSleeper sleeper;
    std::stop_source stop;
    std::optional<bool> first, second;
    pause(sleeper, 3s, {}, first);
    pause(sleeper, 5s, stop.get_token(), second);
    ASSERT_EQ(sleeper.pending(), 2u);
    EXPECT_EQ(sleeper.nextDuration(), 3s);

    EXPECT_TRUE(sleeper.releaseNext());
    EXPECT_EQ(first, true);
    EXPECT_FALSE(second);

    stop.request_stop();
    ASSERT_TRUE(test::runUntil([&] { return second.has_value(); }));
    EXPECT_EQ(second, false);
    EXPECT_FALSE(sleeper.releaseNext());
    EXPECT_EQ(sleeper.requested(), (std::deque<std::chrono::milliseconds>{3s, 5s}));
}

} // namespace
} // namespace tidewell
