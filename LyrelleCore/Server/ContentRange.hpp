#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace lyrelle {

// The byte range that a 206 answer says it carries: "Content-Range: bytes first-last/total", the
// total "*" when the server does not know it. A client writes the body at `first`, so it checks
// `first` against the offset it asked for before it writes a byte.
struct ContentRange {
    std::int64_t first = 0;
    std::int64_t last = 0;
    std::optional<std::int64_t> total{};

    // None for every other text: another unit, the unsatisfied form "bytes */total", signs, spaces
    // inside the numbers, last before first, or a last byte at or past a known total. The unit's
    // name may come in any case.
    static std::optional<ContentRange> parse(std::string_view value);

    bool operator==(const ContentRange&) const = default;
};

} // namespace lyrelle
