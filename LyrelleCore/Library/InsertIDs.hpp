#pragma once

#include <span>
#include <string>
#include <unordered_set>

namespace lyrelle {

// Adds every id of `ids` to `set`, in list order; an id already there stays as it is.
inline void insertIDs(std::unordered_set<std::string>& set, std::span<const std::string> ids) {
    set.insert(ids.begin(), ids.end());
}

} // namespace lyrelle
