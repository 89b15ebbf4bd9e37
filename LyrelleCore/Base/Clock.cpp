/*
 * Provides the real clock, which reads the system's times, and a manual one whose wall and steady
 * times share one mutex.
 */
#include "Base/Clock.hpp"

namespace lyrelle {
namespace {

class SystemClock final : public Clock {
public:
    Timestamp now() const override { return Timestamp::now(); }
    SteadyTime steadyNow() const override { return std::chrono::steady_clock::now(); }
};

} // namespace

const Clock& Clock::system() {
    // Built on the first call; the language makes that initialisation thread-safe.
    static const SystemClock clock;
    return clock;
}

Timestamp FakeClock::now() const {
    std::lock_guard lock(mutex_);
    return wall_;
}

Clock::SteadyTime FakeClock::steadyNow() const {
    std::lock_guard lock(mutex_);
    return steady_;
}

void FakeClock::advance(std::chrono::duration<double> step) {
    std::lock_guard lock(mutex_);
    wall_.secondsSince1970 += step.count();
    // The cast truncates to whole steady ticks, while wall time keeps the fraction.
    steady_ += std::chrono::duration_cast<std::chrono::steady_clock::duration>(step);
}

void FakeClock::setWall(Timestamp time) {
    std::lock_guard lock(mutex_);
    // Steady time stays put, as when a real wall clock is reset.
    wall_ = time;
}

} // namespace lyrelle
