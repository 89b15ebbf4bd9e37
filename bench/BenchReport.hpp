#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

namespace lyrelle::bench {

// Prints one figure in the form every benchmark uses:
// "name: value unit (reference: value unit, ratio: value, target: op value)".
// `targetOp` says what the target bounds: "<=" or ">=" the value itself, "ratio <=" or "ratio >="
// the value divided by the reference, "report" nothing (the figure is informative). scripts/bench
// judges every figure by it.
void report(std::string_view name, double value, std::string_view unit, double reference,
            std::string_view targetOp, double target);

// Runs `work` `calls` times in a row, `rounds` times over; the fastest round, in microseconds per
// call.
template <class Work> double fastestMicrosecondsPerCall(int calls, int rounds, Work work) {
    double best = 1e300;
    for (int round = 0; round < rounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < calls; ++i) {
            work();
        }
        const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
        best = std::min(best, spent.count() / calls);
    }
    return best;
}

// The middle value of `values` once sorted (the upper one of an even count).
inline double median(std::vector<double> values) {
    std::ranges::sort(values);
    return values[values.size() / 2];
}

// The value below which `fraction` of the times lie (nearest rank).
inline double percentile(std::vector<double> times, double fraction) {
    std::ranges::sort(times);
    const auto rank = static_cast<std::size_t>(fraction * static_cast<double>(times.size()) + 0.999999);
    return times[std::clamp<std::size_t>(rank, 1, times.size()) - 1];
}

// The 95th percentile of the frame times, in milliseconds, that `frameAt(y)` returns while a view's
// content moves down 60 pixels a frame over 300 frames. A first pass over the same frames goes
// unmeasured: it warms what the frames make (pictures, rows).
template <class Frame> double flickP95(Frame frameAt) {
    constexpr int frames = 300;
    for (int frame = 0; frame < frames; ++frame) {
        frameAt(frame * 60.0);
    }
    std::vector<double> times;
    for (int frame = 0; frame < frames; ++frame) {
        times.push_back(frameAt(frame * 60.0));
    }
    return percentile(std::move(times), 0.95);
}

// The median wall time of `runs` calls of `work` after one warm-up call, in milliseconds.
template <class Work> double medianMilliseconds(int runs, Work work) {
    work();
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return median(std::move(times));
}

} // namespace lyrelle::bench
