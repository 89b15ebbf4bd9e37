#pragma once

#include <chrono>
#include <thread>

namespace lyrelle::test {

// How long a test waits for what a real-time component (a PipeWire daemon, a silent output) must do
// anyway: no load makes a machine that slow, so only a fault reaches it.
inline constexpr std::chrono::seconds realTimeLimit{60};

// Polls `condition` every 2 ms until it holds or `limit` has passed; whether it held.
template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = realTimeLimit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace lyrelle::test
