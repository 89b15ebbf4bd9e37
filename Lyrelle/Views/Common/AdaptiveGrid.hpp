#pragma once

// An adaptive grid's columns: as many columns of at least `minimum` as fit in `width`, each widened
// up to `maximum`; what is left over stays at the trailing side. Pure.
namespace lyrelle::AdaptiveGrid {

struct Layout {
    int columns = 1;
    double columnWidth = 0;

    bool operator==(const Layout&) const = default;
};

// Always one column at least, narrower than `minimum` when the width is.
Layout layout(double width, double minimum, double maximum, double spacing);

} // namespace lyrelle::AdaptiveGrid
