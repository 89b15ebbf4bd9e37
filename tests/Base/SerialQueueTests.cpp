/*
 * Checks the serial queue's order, timers, synchronous calls, draining and destruction, then the
 * manual executor that tests drive by hand. Tasks record what they did in local variables, which
 * the test reads after draining or running them.
 */
#include "Base/SerialQueue.hpp"

#include <atomic>
#include <gtest/gtest.h>
#include <vector>

namespace lyrelle {
namespace {

using namespace std::chrono_literals;

TEST(SerialQueue, RunsTasksInOrderOnItsOwnThread) {
    SerialQueue queue("lyrelle.test.order");
    // Needs no lock: only the queue's thread writes to it, and the test reads it after the drain.
    std::vector<int> order;
    std::atomic<bool> onQueue = true;
    for (int i = 0; i < 100; ++i) {
        queue.post([&, i] {
            onQueue = onQueue && queue.isCurrent();
            order.push_back(i);
        });
    }
    ASSERT_TRUE(queue.drain(2s));
    EXPECT_TRUE(onQueue);
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(order[i], i);
    }
    EXPECT_FALSE(queue.isCurrent());
}

TEST(SerialQueue, DelayedTasksRunByDeadlineAfterImmediateOnes) {
    SerialQueue queue("lyrelle.test.timers");
    std::vector<std::string> order;
    // Posted before the shorter delay, so that posting order and deadline order differ.
    queue.postAfter(60ms, [&] { order.push_back("late"); });
    queue.postAfter(20ms, [&] { order.push_back("early"); });
    queue.post([&] { order.push_back("now"); });
    // Outlasts both delays, so the result does not rest on drain() waiting for timers.
    std::this_thread::sleep_for(120ms);
    ASSERT_TRUE(queue.drain(2s));
    EXPECT_EQ(order, (std::vector<std::string>{"now", "early", "late"}));
}

TEST(SerialQueue, SyncReturnsResultsAndExceptionsAndRunsInlineOnItself) {
    SerialQueue queue("lyrelle.test.sync");
    EXPECT_EQ(queue.sync([] { return 6 * 7; }), 42);
    EXPECT_THROW(queue.sync([]() -> int { throw std::runtime_error("boom"); }), std::runtime_error);
    // The inner call already runs on the queue; waiting for its own thread would never end, so it
    // runs at once: 1 + 1 = 2.
    EXPECT_EQ(queue.sync([&] { return queue.sync([] { return 1; }) + 1; }), 2);
    // A task cannot wait for the queue to empty while it is itself running there.
    EXPECT_FALSE(queue.sync([&] { return queue.drain(10ms); }));
}

TEST(SerialQueue, DrainTimesOutBehindABusyTask) {
    SerialQueue queue("lyrelle.test.busy");
    std::atomic<bool> release = false;
    queue.post([&] {
        while (!release) {
            std::this_thread::yield();
        }
    });
    // An expectation, not an assertion, so that the busy task is released even if this fails.
    EXPECT_FALSE(queue.drain(20ms));
    release = true;
    EXPECT_TRUE(queue.drain(2s));
}

TEST(SerialQueue, DestructionDropsWaitingTasks) {
    std::atomic<int> ran = 0;
    {
        SerialQueue queue("lyrelle.test.drop");
        queue.postAfter(10s, [&] { ++ran; });
    }
    EXPECT_EQ(ran, 0);
}

TEST(ManualExecutor, RunsWhatIsPostedIncludingFollowUps) {
    ManualExecutor executor;
    std::vector<int> order;
    executor.post([&] {
        order.push_back(1);
        executor.post([&] { order.push_back(3); });
    });
    executor.post([&] { order.push_back(2); });
    EXPECT_EQ(executor.pendingCount(), 2u);
    // Two tasks were pending, but the one posted by the first is run and counted too, behind the
    // second.
    EXPECT_EQ(executor.runPending(), 3u);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

} // namespace
} // namespace lyrelle
