/*
 * Converts a listening event to a JSON object and back under the same six keys, so a key renamed
 * on one side must be renamed on the other; reading sets every member, leaving no struct default
 * in use.
 */
#include "Library/PlayRecord.hpp"

namespace lyrelle {

Json PlayRecord::toJson() const {
    return {{"id", id},
            {"trackID", trackID},
            {"playedAt", iso(playedAt)},
            {"listenedMs", listenedMs},
            {"completed", completed},
            {"source", source}};
}

PlayRecord PlayRecord::fromJson(const Json& json) {
    return PlayRecord{
        .id = json::required<std::string>(json, "id"),
        .trackID = json::required<std::string>(json, "trackID"),
        .playedAt = json::required<Timestamp>(json, "playedAt"),
        .listenedMs = json::required<std::int64_t>(json, "listenedMs"),
        .completed = json::required<bool>(json, "completed"),
        .source = json::required<std::string>(json, "source"),
    };
}

} // namespace lyrelle
