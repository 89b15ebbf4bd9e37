/*
 * Picks a column count from the minimum width, then shares the space out.
 */
#include "Views/Common/AdaptiveGrid.hpp"

#include <algorithm>
#include <cmath>

namespace lyrelle::AdaptiveGrid {

Layout layout(double width, double minimum, double maximum, double spacing) {
    const double usable = std::max(width, 0.0);
    // With width 500, minimum 150, maximum 200 and spacing 10, floor(510 / 160) gives 3 columns of
    // (500 - 20) / 3 = 160.
    const int columns = std::max(1, int(std::floor((usable + spacing) / (minimum + spacing))));
    const double fitted = (usable - (columns - 1) * spacing) / columns;
    return {columns, std::max(0.0, std::min(maximum, fitted))};
}

} // namespace lyrelle::AdaptiveGrid
