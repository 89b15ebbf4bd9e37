/*
 * Checks that a stream gives each subscriber its own bounded buffer, which outlives the stream and
 * can be read with or without waiting. Several tests publish, stop or close from a second thread.
 */
#include "Base/ChangeStream.hpp"

#include <gtest/gtest.h>
#include <thread>

namespace lyrelle {
namespace {

TEST(ChangeStream, EachSubscriberKeepsItsOwnNewestValues) {
    ChangeStream<int> stream;
    auto newestOnly = stream.subscribe();
    auto newestThree = stream.subscribe(3);
    for (int i = 1; i <= 5; ++i) {
        stream.publish(i);
    }
    EXPECT_EQ(newestOnly.tryNext(), 5);
    EXPECT_EQ(newestOnly.tryNext(), std::nullopt);
    // Room for three of the five values: 1 and 2 were pushed out, and the rest come oldest first.
    EXPECT_EQ(newestThree.tryNext(), 3);
    EXPECT_EQ(newestThree.tryNext(), 4);
    EXPECT_EQ(newestThree.tryNext(), 5);
}

TEST(ChangeStream, InitialValueComesFirst) {
    ChangeStream<bool> stream;
    auto states = stream.subscribe(1, true);
    EXPECT_EQ(states.tryNext(), true);
}

TEST(ChangeStream, DroppedSubscriberIsForgotten) {
    ChangeStream<int> stream;
    auto kept = stream.subscribe();
    { auto dropped = stream.subscribe(); }
    stream.publish(1);
    EXPECT_EQ(stream.subscriberCount(), 1u);
    EXPECT_EQ(kept.tryNext(), 1);
}

TEST(ChangeStream, ClosingWakesAWaitingConsumerAfterItDrains) {
    auto stream = std::make_unique<ChangeStream<int>>();
    auto subscription = stream->subscribe(4);
    stream->publish(7);
    std::jthread owner([&] { stream.reset(); });
    // Joined before reading, so the stream is already gone when the buffered 7 is taken; only
    // after that does next() report the end.
    owner.join();
    EXPECT_EQ(subscription.next(), 7);
    EXPECT_EQ(subscription.next(), std::nullopt);
    EXPECT_TRUE(subscription.isClosed());
}

TEST(ChangeStream, BlockingNextReceivesFromAnotherThreadAndHonoursStop) {
    ChangeStream<int> stream;
    auto subscription = stream.subscribe();
    std::jthread producer([&] { stream.publish(42); });
    // Passes whichever thread is first, since a value published early waits in the buffer.
    EXPECT_EQ(subscription.next(), 42);

    std::stop_source stop;
    std::jthread stopper([&] { stop.request_stop(); });
    EXPECT_EQ(subscription.next(stop.get_token()), std::nullopt);
    EXPECT_EQ(subscription.next(std::chrono::milliseconds(10)), std::nullopt);
}

TEST(ChangeStream, ConsumerMayPublishFromItsOwnThreadWithoutDeadlock) {
    ChangeStream<int> stream;
    auto subscription = stream.subscribe(8);
    stream.publish(1);
    while (auto value = subscription.tryNext()) {
        // 1 leads to 2 and 2 to 3, which publishes nothing, so the loop ends.
        if (*value < 3) {
            stream.publish(*value + 1);
        }
    }
    EXPECT_EQ(subscription.tryNext(), std::nullopt);
}

} // namespace
} // namespace lyrelle
