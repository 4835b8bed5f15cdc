#include "app/state/OffThread.h"

#include "app/state/WorkPools.h"
#include "tests/app/support/EventLoop.h"

#include <QCoroTask>
#include <QThread>
#include <future>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>
#include <string>

namespace tidewell {
namespace {

struct Observed {
    std::optional<std::string> value;
    std::optional<std::string> error;
    QThread* resumedOn = nullptr;
    QThread* ranOn = nullptr;
    bool done = false;
};

QCoro::Task<> fetchText(QThreadPool& pool, Observed& seen, bool fail) {
    try {
        auto exchange = [&seen, fail]() -> std::string {
            seen.ranOn = QThread::currentThread();
            if (fail) {
                throw std::runtime_error("socket went away");
            }
            return "pong";
        };
        seen.value = co_await offThread(pool, exchange);
    } catch (const std::runtime_error& error) {
        seen.error = error.what();
    }
    seen.resumedOn = QThread::currentThread();
    seen.done = true;
}

TEST(OffThreadTest, ResultAndErrorArriveOnTheMainThread) {
    WorkPools pools;
    for (bool fail : {false, true}) {
        Observed seen;
        fetchText(pools.sockets(), seen, fail);
        ASSERT_TRUE(test::runUntil([&] { return seen.done; }));
        EXPECT_NE(seen.ranOn, QCoreApplication::instance()->thread());
        EXPECT_EQ(seen.resumedOn, QCoreApplication::instance()->thread());
        if (fail) {
            EXPECT_FALSE(seen.value);
            EXPECT_EQ(seen.error, "socket went away");
        } else {
            EXPECT_EQ(seen.value, "pong");
            EXPECT_FALSE(seen.error);
        }
    }
}

QCoro::Task<> runVoid(QThreadPool& pool, int& counter, bool& done) {
    auto count = [&counter] { ++counter; };
    co_await offThread(pool, count);
    done = true;
}

TEST(OffThreadTest, VoidCallsResumeAfterTheirWork) {
    WorkPools pools;
    int counter = 0;
    bool done = false;
    runVoid(pools.processes(), counter, done);
    ASSERT_TRUE(test::runUntil([&] { return done; }));
    EXPECT_EQ(counter, 1);
}

QCoro::Task<> blockForever(QThreadPool& pool, std::shared_future<void> release, int& finished) {
    auto wait = [release] { release.wait(); };
    co_await offThread(pool, wait);
    ++finished;
}

// Children without a time-out (a Compose run) may occupy every process thread for good; an
// exchange on the socket must still go through.
TEST(OffThreadTest, EndlessChildrenDoNotDelayASocketExchange) {
    WorkPools pools;
    std::promise<void> releaseChildren;
    std::shared_future<void> release = releaseChildren.get_future().share();
    int childrenFinished = 0;
    const int children = pools.processes().maxThreadCount() + 1;
    for (int i = 0; i < children; ++i) {
        blockForever(pools.processes(), release, childrenFinished);
    }

    Observed ping;
    fetchText(pools.sockets(), ping, false);
    ASSERT_TRUE(test::runUntil([&] { return ping.done; }));
    EXPECT_EQ(ping.value, "pong");
    EXPECT_EQ(childrenFinished, 0);

    releaseChildren.set_value();
    ASSERT_TRUE(test::runUntil([&] { return childrenFinished == children; }));
}

} // namespace
} // namespace tidewell
