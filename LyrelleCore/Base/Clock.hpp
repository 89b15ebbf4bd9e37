#pragma once

#include "Base/Timestamp.hpp"

#include <chrono>
#include <mutex>

namespace lyrelle {

// Wall and steady time, injected wherever behaviour depends on time so that tests can step it.
class Clock {
public:
    using SteadyTime = std::chrono::steady_clock::time_point;

    virtual ~Clock() = default;
    virtual Timestamp now() const = 0;
    virtual SteadyTime steadyNow() const = 0;

    // The process's real clock.
    static const Clock& system();
};

// A clock that moves only when told; thread-safe.
class FakeClock final : public Clock {
public:
    explicit FakeClock(Timestamp start = Timestamp{1700000000}) : wall_(start) {}

    Timestamp now() const override;
    SteadyTime steadyNow() const override;

    // Moves wall and steady time forward together.
    void advance(std::chrono::duration<double> step);
    void setWall(Timestamp time);

private:
    mutable std::mutex mutex_;
    Timestamp wall_;
    SteadyTime steady_{};
};

} // namespace lyrelle
