#pragma once

#include "Base/Json.hpp"
#include "Base/Timestamp.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lyrelle {

// The user's own data that "library/sync/me" answers: playlists, favourites and the last playback
// saved on the server. Decoding follows the catalogue delta's strict rules.

struct WirePlaylistEntry {
    std::string entryId; // one track can stand twice in a playlist
    std::string trackId;
    std::int64_t position = 0;

    static WirePlaylistEntry fromJson(const Json& value);
};

struct WirePlaylist {
    std::string id;
    std::string name;
    Timestamp createdAt;
    Timestamp updatedAt; // the base for the next edit
    std::vector<WirePlaylistEntry> entries;

    static WirePlaylist fromJson(const Json& value);
};

// A favourite track or album with the time it was marked.
struct WireStamped {
    std::string id;
    Timestamp createdAt;

    static WireStamped fromJson(const Json& value);
};

// Decoded but not used. Its keys are all required once the object is present, so a server that
// drops one of them makes the whole snapshot fail.
struct WirePlayback {
    std::vector<std::string> queue;
    std::int64_t index = 0;
    std::int64_t positionMs = 0;
    bool shuffle = false;
    std::string repeat;
    double volume = 0;

    static WirePlayback fromJson(const Json& value);
};

struct WireUserSnapshot {
    std::vector<WirePlaylist> playlists;
    std::vector<WireStamped> favoriteTracks;
    std::vector<WireStamped> favoriteAlbums;
    std::optional<WirePlayback> playback;

    static WireUserSnapshot fromJson(const Json& value);
};

} // namespace lyrelle
