#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace lyrelle {

// One top-level entry of the stream cache as trimming reads it.
struct CacheEntry {
    using Time = std::chrono::sys_time<std::chrono::nanoseconds>;

    std::string name{};
    // 0 when unknown.
    std::int64_t size = 0;
    std::optional<Time> accessed{};
    std::optional<Time> modified{};
};

// The names that trimming `entries` to `limit` bytes deletes, in order. Entries go oldest first by
// access time, else modification time, else before all dated ones; equal times keep the given order.
// While the total of the sizes still counted is above `limit`, each entry whose name begins with none
// of `keptPrefixes` is chosen and its size no longer counted. Each file is judged alone: the files of
// one cached copy are not grouped. Pure; thread-safe.
std::vector<std::string> namesToPrune(std::vector<CacheEntry> entries, std::int64_t limit,
                                      const std::set<std::string>& keptPrefixes);

} // namespace lyrelle
