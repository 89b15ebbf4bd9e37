/*
 * Clamps a fraction to 0.02–1; NaN is caught first because it would pass through both comparisons.
 */
#include "Views/Common/RingRules.hpp"

#include <algorithm>
#include <cmath>

namespace lyrelle::RingRules {

double shown(double fraction) {
    constexpr double least = 0.02;
    if (std::isnan(fraction)) {
        return least;
    }
    return std::max(std::min(fraction, 1.0), least);
}

} // namespace lyrelle::RingRules
