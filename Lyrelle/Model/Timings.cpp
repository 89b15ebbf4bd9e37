/*
 * Scales delays to whole milliseconds, with a floor of 1.
 */
#include "Model/Timings.hpp"

#include <algorithm>
#include <cmath>

namespace lyrelle {
namespace {

// 500 ms at factor 0.0001 rounds to 0 and becomes 1.
std::chrono::milliseconds scale(std::chrono::milliseconds delay, double factor) {
    return std::chrono::milliseconds(std::max<long long>(1, std::llround(double(delay.count()) * factor)));
}

} // namespace

Timings Timings::scaled(double factor) const {
    return Timings{scale(tick, factor), scale(toast, factor), scale(errorToast, factor)};
}

} // namespace lyrelle
