#pragma once

#include "Base/HashCombine.hpp"
#include "Base/Json.hpp"
#include "Base/Timestamp.hpp"

#include <cstdint>
#include <string>

namespace lyrelle {

// One listening event.
struct PlayRecord {
    std::string id{}; // unique per event
    std::string trackID{};
    Timestamp playedAt{}; // when the listening started
    std::int64_t listenedMs = 0;
    bool completed = false;        // the track played to its end
    std::string source = "stream"; // the kind of source the audio came from

    // "id", "trackID", "playedAt" (ISO 8601, as every date written), "listenedMs", "completed" and
    // "source"; all six are written and all six are required when reading.
    Json toJson() const;
    static PlayRecord fromJson(const Json& json);

    bool operator==(const PlayRecord&) const = default;
};

} // namespace lyrelle

template <> struct std::hash<lyrelle::PlayRecord> {
    std::size_t operator()(const lyrelle::PlayRecord& r) const noexcept {
        return lyrelle::HashCombine::of(r.id, r.trackID, r.playedAt, r.listenedMs, r.completed, r.source);
    }
};
