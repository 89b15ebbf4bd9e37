/*
 * Converts plays between JSON and typed records, and reads the history page that wraps them. Both
 * directions use the same six keys, so a key changed in one must change in the other.
 */
#include "Server/WirePlay.hpp"

namespace lyrelle {

using json::required;

WirePlay WirePlay::fromJson(const Json& value) {
    return WirePlay{
        .id = required<std::string>(value, "id"),
        .trackId = required<std::string>(value, "trackId"),
        .playedAt = required<Timestamp>(value, "playedAt"),
        .listenedMs = required<std::int64_t>(value, "listenedMs"),
        .completed = required<bool>(value, "completed"),
        .source = required<std::string>(value, "source"),
    };
}

// The time is written as text through iso, while the other fields keep their JSON types.
Json WirePlay::toJson() const {
    return {{"id", id},
            {"trackId", trackId},
            {"playedAt", iso(playedAt)},
            {"listenedMs", listenedMs},
            {"completed", completed},
            {"source", source}};
}

// The total is read on its own and not checked against the number of items.
WirePlayPage WirePlayPage::fromJson(const Json& value) {
    return WirePlayPage{
        .items = required<std::vector<WirePlay>>(value, "items"),
        .total = required<std::int64_t>(value, "total"),
    };
}

} // namespace lyrelle
