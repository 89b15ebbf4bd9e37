#pragma once

#include <chrono>
#include <thread>

namespace lyrelle::test {

// Polls `condition` every 2 ms until it holds or `limit` has passed; whether it held.
template <class Condition> bool eventually(Condition condition, std::chrono::milliseconds limit) {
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
