/*
 * Picks which stream cache entries to delete without touching the disk: it sorts its own copy of
 * the list by age, then walks from the oldest until the total fits.
 */
#include "Storage/StreamCachePruning.hpp"

#include <algorithm>
#include <numeric>

namespace lyrelle {

std::vector<std::string> namesToPrune(std::vector<CacheEntry> entries, std::int64_t limit,
                                      const std::set<std::string>& keptPrefixes) {
    const auto date = [](const CacheEntry& entry) {
        return entry.accessed.value_or(entry.modified.value_or(CacheEntry::Time::min()));
    };
    std::stable_sort(entries.begin(), entries.end(),
                     [&](const CacheEntry& a, const CacheEntry& b) { return date(a) < date(b); });

    std::int64_t total =
        std::accumulate(entries.begin(), entries.end(), std::int64_t{0},
                        [](std::int64_t sum, const CacheEntry& entry) { return sum + entry.size; });
    std::vector<std::string> chosen;
    // With limit 100 and sizes 60, 50, 40, the first is chosen and 90 remains; if a prefix keeps
    // it, the second goes and exactly 100 ends the loop. Kept sizes still count, so the total can
    // stay above the limit.
    for (CacheEntry& entry : entries) {
        if (total <= limit) {
            break;
        }
        const bool kept =
            std::any_of(keptPrefixes.begin(), keptPrefixes.end(),
                        [&](const std::string& prefix) { return entry.name.starts_with(prefix); });
        if (!kept) {
            total -= entry.size;
            chosen.push_back(std::move(entry.name));
        }
    }
    return chosen;
}

} // namespace lyrelle
