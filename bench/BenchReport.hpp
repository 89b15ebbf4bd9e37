#pragma once

#include <algorithm>
#include <chrono>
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
