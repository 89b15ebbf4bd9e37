#pragma once

#include <cstddef>
#include <optional>

namespace lyrelle {

// How a list model's rows become new ones. The same items in the same order are updated in place,
// announcing only the rows that changed: a reset takes a list or grid view back to its top and
// rebuilds every delegate, which a page reloaded after each change of the store cannot afford.
struct RowChanges {
    // Another item, or another order: the model resets.
    bool newList = false;
    // Otherwise the first and last rows that changed; none when nothing did.
    std::optional<std::size_t> first;
    std::size_t last = 0;
};

// `sameItem(row)` says whether the row holds the same item before and after, `sameRow(row)` whether
// it shows the same, for rows below both counts.
template <class SameItem, class SameRow>
RowChanges rowChanges(std::size_t before, std::size_t after, SameItem sameItem, SameRow sameRow) {
    RowChanges changes;
    changes.newList = before != after;
    for (std::size_t row = 0; !changes.newList && row < after; ++row) {
        if (!sameItem(row)) {
            changes.newList = true;
            changes.first.reset();
        } else if (!sameRow(row)) {
            changes.first = changes.first.value_or(row);
            changes.last = row;
        }
    }
    return changes;
}

} // namespace lyrelle
