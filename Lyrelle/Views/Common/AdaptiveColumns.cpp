/*
 * Both getters recompute the layout from the four stored inputs on every read, so nothing derived
 * can go stale.
 */
#include "Views/Common/AdaptiveColumns.hpp"

#include "Views/Common/AdaptiveGrid.hpp"

namespace lyrelle {

int AdaptiveColumns::columns() const {
    return AdaptiveGrid::layout(width_, minimum_, maximum_, spacing_).columns;
}

double AdaptiveColumns::columnWidth() const {
    return AdaptiveGrid::layout(width_, minimum_, maximum_, spacing_).columnWidth;
}

} // namespace lyrelle
