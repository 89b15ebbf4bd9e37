/*
 * Drives Connectivity through its inputs and reads the result from isOnline and from the streams
 * that states hands out. The inputs are reported path changes, noted successes and failures, and
 * the forced-offline switch. A fake path monitor replaces the system one, and a scripted probe is
 * called from another thread, so its record of calls sits behind a mutex. The earlier tests leave
 * out start, so state changes there come from direct calls; the later ones start probing and check
 * when probes run and that stop ends them.
 */
#include "Server/Connectivity.hpp"
#include "Support/FakePathMonitor.hpp"

#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <vector>

namespace lyrelle {
namespace {

using namespace std::chrono_literals;
using test::FakePathMonitor;
using SteadyClock = std::chrono::steady_clock;

// Answers from a script (the last answer repeats) and records when it was asked.
class FakeProbe {
public:
    explicit FakeProbe(std::vector<bool> answers) : answers_(std::move(answers)) {}

    // The lambda captures this, so the FakeProbe must outlive any use of the function it returns.
    Connectivity::Probe function() {
        return [this](std::stop_token) {
            std::lock_guard lock(mutex_);
            // The index is the number of earlier calls, capped at the last answer: with {false,
            // false, true}, calls 0, 1 and 2 read their own entry and call 3 reads entry 2 again.
            // The script needs at least one answer, since size() - 1 would wrap around on an empty
            // one.
            const bool answer = answers_[std::min(calls_.size(), answers_.size() - 1)];
            calls_.push_back(SteadyClock::now());
            called_.notify_all();
            return answer;
        };
    }

    bool waitForCalls(std::size_t count, std::chrono::milliseconds timeout = 2s) {
        std::unique_lock lock(mutex_);
        // The predicate also counts calls made before the wait began, and a timeout returns false
        // instead of hanging the test.
        return called_.wait_for(lock, timeout, [&] { return calls_.size() >= count; });
    }

    std::vector<SteadyClock::time_point> calls() {
        std::lock_guard lock(mutex_);
        // Copied under the lock, so a test can index the times while the probing thread may still
        // append.
        return calls_;
    }

private:
    std::mutex mutex_;
    std::condition_variable called_;
    std::vector<bool> answers_;
    std::vector<SteadyClock::time_point> calls_;
};

class ConnectivityTest : public testing::Test {
protected:
    ConnectivityTest() {
        auto monitor = std::make_unique<FakePathMonitor>();
        // Kept before the move below, which hands ownership to Connectivity. The raw pointer is
        // valid as long as connectivity lives.
        path = monitor.get();
        connectivity = std::make_unique<Connectivity>(std::move(monitor));
    }

    FakePathMonitor* path;
    std::unique_ptr<Connectivity> connectivity;
};

TEST_F(ConnectivityTest, IsOnlineBeforeStartAndSubscribersGetTheCurrentValueFirst) {
    EXPECT_TRUE(connectivity->isOnline());
    EXPECT_FALSE(connectivity->forcedOffline());
    auto states = connectivity->states();
    EXPECT_EQ(states.tryNext(), true);
    EXPECT_EQ(states.tryNext(), std::nullopt);

    connectivity->noteFailure();
    auto later = connectivity->states();
    // A late subscriber starts from the state at the moment it subscribes, not from the initial
    // true.
    EXPECT_EQ(later.tryNext(), false);
}

TEST_F(ConnectivityTest, OnlyChangesOfIsOnlineAreYielded) {
    struct Case {
        const char* name;
        std::vector<std::function<void(Connectivity&)>> steps;
        std::vector<bool> yielded;
    };
    const auto force = [](bool on) { return [on](Connectivity& c) { c.setForcedOffline(on); }; };
    const auto fail = [](Connectivity& c) { c.noteFailure(); };
    const auto succeed = [](Connectivity& c) { c.noteSuccess(); };
    // The fourth row shows that the inputs are tracked separately: forcing yields false, the
    // failure changes nothing visible, and unforcing still leaves the noted failure in effect, so
    // no true follows.
    const std::vector<Case> cases = {
        {"force, force again, unforce", {force(true), force(true), force(false)}, {false, true}},
        {"failure then success", {fail, succeed}, {false, true}},
        {"two failures", {fail, fail}, {false}},
        {"failure while forced, then unforce", {force(true), fail, force(false)}, {false}},
        {"success while online", {succeed}, {}},
    };
    for (const auto& c : cases) {
        // Built anew for each case, hiding the fixture's member, so that no failure or forced
        // state carries over from the row before.
        Connectivity connectivity(std::make_unique<FakePathMonitor>());
        auto states = connectivity.states();
        ASSERT_EQ(states.tryNext(), true);
        std::vector<bool> yielded;
        for (const auto& step : c.steps) {
            step(connectivity);
            // Values are queued as the change happens; reading after each step sees each one.
            while (const auto value = states.tryNext()) {
                yielded.push_back(*value);
            }
        }
        EXPECT_EQ(yielded, c.yielded) << c.name;
    }
}

TEST_F(ConnectivityTest, TwoSubscribersEachSeeEveryChangeAndADroppedOneDoesNotMatter) {
    auto first = connectivity->states();
    auto second = connectivity->states();
    { auto dropped = connectivity->states(); }
    // The first pass changes nothing, because the state is already online; it reads the initial
    // true that each subscriber has waiting. The next two passes read real changes.
    for (const bool online : {true, false, true}) {
        if (online) {
            connectivity->noteSuccess();
        } else {
            connectivity->noteFailure();
        }
        EXPECT_EQ(first.tryNext(), online);
        EXPECT_EQ(second.tryNext(), online);
    }
}

TEST_F(ConnectivityTest, ASlowSubscriberSeesOnlyTheNewestState) {
    auto states = connectivity->states();
    connectivity->noteFailure();
    connectivity->noteSuccess();
    connectivity->setForcedOffline(true);
    // The unread initial true and the values false, true, false collapse into the last one, so a
    // single read empties the stream.
    EXPECT_EQ(states.tryNext(), false);
    EXPECT_EQ(states.tryNext(), std::nullopt);
}

TEST_F(ConnectivityTest, ASubscriberMayCallBackWhileConsuming) {
    auto states = connectivity->states();
    // Calling noteSuccess from the consuming thread would deadlock if values were delivered under
    // a lock that noteSuccess also takes. When the test ends, the jthread requests stop and joins,
    // and next must then come back empty to end the loop.
    std::jthread consumer([&states, this](std::stop_token stop) {
        while (const auto online = states.next(stop)) {
            if (!*online) {
                connectivity->noteSuccess();
            }
        }
    });
    connectivity->noteFailure();
    const auto deadline = SteadyClock::now() + 2s;
    // Polls with a deadline, so that a deadlocked consumer shows up as a failed expectation here.
    while (!connectivity->isOnline() && SteadyClock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(connectivity->isOnline());
}

TEST_F(ConnectivityTest, TheFirstProbeComesOneIntervalAfterStartAndOncePerIntervalUntilTrue) {
    constexpr auto interval = 30ms;
    FakeProbe probe({false, false, true});
    connectivity->noteFailure();
    auto states = connectivity->states();
    ASSERT_EQ(states.tryNext(), false);

    // Taken before start, so the measured gap can't come out shorter than the real wait before the
    // first probe.
    const auto started = SteadyClock::now();
    connectivity->start(probe.function(), interval);
    ASSERT_TRUE(probe.waitForCalls(3));
    // A blocking read is needed: the third call is recorded before its answer is returned and
    // applied.
    EXPECT_EQ(states.next(2000ms), true);

    const auto calls = probe.calls();
    EXPECT_GE(calls[0] - started, interval);
    EXPECT_GE(calls[1] - calls[0], interval);
    EXPECT_GE(calls[2] - calls[1], interval);
    // Reachable again: no further probe until the next failure.
    std::this_thread::sleep_for(4 * interval);
    EXPECT_EQ(probe.calls().size(), 3u);

    connectivity->noteFailure();
    EXPECT_TRUE(probe.waitForCalls(4));
}

TEST_F(ConnectivityTest, NoProbeRunsWhileThePathIsDownOrOfflineIsForced) {
    constexpr auto interval = 10ms;
    FakeProbe probe({true});
    connectivity->start(probe.function(), interval);
    auto states = connectivity->states();
    ASSERT_EQ(states.tryNext(), true);

    path->report(false);
    EXPECT_EQ(states.tryNext(), false);
    connectivity->noteFailure();
    connectivity->setForcedOffline(true);
    path->report(true);
    // By now the path is up again, so forcing is what holds probes back for these ten intervals
    // (100 ms).
    std::this_thread::sleep_for(10 * interval);
    EXPECT_TRUE(probe.calls().empty());
    EXPECT_EQ(states.tryNext(), std::nullopt);

    // The earlier failure still counts, so lifting the force doesn't bring the state online by
    // itself; a probe has to succeed first.
    connectivity->setForcedOffline(false);
    ASSERT_TRUE(probe.waitForCalls(1));
    EXPECT_EQ(states.next(2000ms), true);
}

TEST_F(ConnectivityTest, StopEndsAProbeInFlightAndTheLoop) {
    std::atomic<bool> probing = false;
    connectivity->noteFailure();
    connectivity->start(
        [&](std::stop_token stop) {
            probing = true;
            std::mutex mutex;
            std::condition_variable_any never;
            std::unique_lock lock(mutex);
            // The predicate is never true, so a stop request is the sole way out of this wait. The
            // true returned afterwards is the late answer that must not be applied.
            never.wait(lock, stop, [] { return false; });
            return true;
        },
        1ms);
    while (!probing) {
        std::this_thread::sleep_for(1ms);
    }
    connectivity->stop();
    // An answer that comes after stop is not applied.
    EXPECT_FALSE(connectivity->isOnline());

    // A long interval does not hold stop up either.
    connectivity->start([](std::stop_token) { return true; }, std::chrono::hours(1));
    connectivity->stop();
}

} // namespace
} // namespace lyrelle
