#pragma once

#include "Base/Clock.hpp"
#include "Base/Sleeper.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>

namespace lyrelle::test {

// A sleeper whose sleeps end only when the test releases them (moving the fake clock by the time
// asked), or when their stop token fires. One sleep at a time is expected. Thread-safe.
class HeldSleeper final : public Sleeper {
public:
    explicit HeldSleeper(FakeClock& clock) : clock_(clock) {}

    bool sleep(std::chrono::steady_clock::duration duration, std::stop_token stop) const override;

    // Waits (10 s at most, failing the test after that) for a sleep that has not been released, and
    // answers its duration in whole seconds.
    std::chrono::seconds awaitSleep() const;
    // Advances the clock by the pending sleep's duration and ends it.
    void release();
    // Every sleep begun so far.
    std::int64_t sleepCount() const;

private:
    struct Pending {
        std::int64_t ticket;
        std::chrono::steady_clock::duration duration;
    };

    FakeClock& clock_;
    mutable std::mutex mutex_;
    mutable std::condition_variable_any changed_;
    mutable std::int64_t begun_ = 0;
    mutable std::optional<Pending> pending_;
    std::int64_t released_ = 0;
};

} // namespace lyrelle::test
