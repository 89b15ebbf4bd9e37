#pragma once

#include <chrono>
#include <stop_token>

namespace lyrelle {

// Waits for a while, injected wherever behaviour paces itself so that tests do not wait.
//
// Threading: sleep may be called from any thread, by several at once.
class Sleeper {
public:
    virtual ~Sleeper() = default;

    // Waits `duration`; false when `stop` fired first (at once, also before the wait began).
    virtual bool sleep(std::chrono::steady_clock::duration duration, std::stop_token stop) const = 0;

    // Waits on the steady clock.
    static const Sleeper& system();
};

} // namespace lyrelle
