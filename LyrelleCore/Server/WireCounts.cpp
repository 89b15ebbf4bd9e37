/*
 * Decodes the three catalogue totals, all of them required, so a missing one throws instead of
 * comparing as zero.
 */
#include "Server/WireCounts.hpp"

namespace lyrelle {

WireCounts WireCounts::fromJson(const Json& value) {
    return WireCounts{
        .artists = json::required<std::int64_t>(value, "artists"),
        .albums = json::required<std::int64_t>(value, "albums"),
        .tracks = json::required<std::int64_t>(value, "tracks"),
    };
}

} // namespace lyrelle
