#pragma once

#include <algorithm>
#include <string>
#include <vector>

namespace lyrelle::test {

using Ids = std::vector<std::string>;

// The ids of listed records, in list order.
template <class Item> Ids idsOf(const std::vector<Item>& items) {
    Ids ids;
    for (const auto& item : items) {
        ids.push_back(item.id);
    }
    return ids;
}

inline Ids sorted(Ids ids) {
    std::ranges::sort(ids);
    return ids;
}

} // namespace lyrelle::test
