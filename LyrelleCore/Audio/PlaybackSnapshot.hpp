#pragma once

#include "Base/Json.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lyrelle {

// The play queue as saved between launches, as JSON text under the store key "playback".
struct PlaybackSnapshot {
    static constexpr std::string_view storeKey = "playback";

    std::vector<std::string> trackIDs; // catalogue ids, in queue order
    std::int64_t index = 0;            // position of the current track in trackIDs
    double position = 0;               // seconds
    bool shuffle = false;
    std::string repeatMode = "off"; // the text of a RepeatMode, kept as read

    Json toJson() const;
    std::string text() const;
    // Requires the five keys with exactly their types; anything else throws JsonError, and the
    // snapshot is then unreadable as a whole.
    static PlaybackSnapshot fromJson(const Json& value);
    static PlaybackSnapshot fromText(std::string_view text);

    bool operator==(const PlaybackSnapshot&) const = default;
};

} // namespace lyrelle
