#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

namespace lyrelle::bench {

// This process's resident memory, in bytes.
std::int64_t residentBytes();

// The most the resident memory grew above its level at the start while `work` ran, sampled every
// `interval` on a thread of its own.
template <class Work>
std::int64_t residentGrowth(Work work, std::chrono::milliseconds interval = std::chrono::milliseconds(2)) {
    const std::int64_t start = residentBytes();
    std::atomic<std::int64_t> peak = start;
    std::atomic<bool> done = false;
    std::thread sampler([&] {
        while (!done) {
            peak = std::max(peak.load(), residentBytes());
            std::this_thread::sleep_for(interval);
        }
    });
    work();
    done = true;
    sampler.join();
    return std::max(peak.load(), residentBytes()) - start;
}

} // namespace lyrelle::bench
