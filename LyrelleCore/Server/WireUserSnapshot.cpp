/*
 * Decodes the user's own data from the snapshot down to single playlist entries, each level
 * handing its nested objects to the decoder of their type. The result is all or nothing: an entry
 * without a position fails its playlist, and with it the whole snapshot.
 */
#include "Server/WireUserSnapshot.hpp"

namespace lyrelle {

using json::optional;
using json::required;

WirePlaylistEntry WirePlaylistEntry::fromJson(const Json& value) {
    return WirePlaylistEntry{
        .entryId = required<std::string>(value, "entryId"),
        .trackId = required<std::string>(value, "trackId"),
        .position = required<std::int64_t>(value, "position"),
    };
}

// Entries stay in the order of the array; nothing here sorts them by position.
WirePlaylist WirePlaylist::fromJson(const Json& value) {
    return WirePlaylist{
        .id = required<std::string>(value, "id"),
        .name = required<std::string>(value, "name"),
        .createdAt = required<Timestamp>(value, "createdAt"),
        .updatedAt = required<Timestamp>(value, "updatedAt"),
        .entries = required<std::vector<WirePlaylistEntry>>(value, "entries"),
    };
}

WireStamped WireStamped::fromJson(const Json& value) {
    return WireStamped{
        .id = required<std::string>(value, "id"),
        .createdAt = required<Timestamp>(value, "createdAt"),
    };
}

// The index is not checked against the queue: an empty queue with index 3 still decodes.
WirePlayback WirePlayback::fromJson(const Json& value) {
    return WirePlayback{
        .queue = required<std::vector<std::string>>(value, "queue"),
        .index = required<std::int64_t>(value, "index"),
        .positionMs = required<std::int64_t>(value, "positionMs"),
        .shuffle = required<bool>(value, "shuffle"),
        .repeat = required<std::string>(value, "repeat"),
        .volume = required<double>(value, "volume"),
    };
}

// Both favourites lists share one record type, so only the key tells tracks from albums. Each list
// is required, if only as [], while playback may be missing or null.
WireUserSnapshot WireUserSnapshot::fromJson(const Json& value) {
    return WireUserSnapshot{
        .playlists = required<std::vector<WirePlaylist>>(value, "playlists"),
        .favoriteTracks = required<std::vector<WireStamped>>(value, "favoriteTracks"),
        .favoriteAlbums = required<std::vector<WireStamped>>(value, "favoriteAlbums"),
        .playback = optional<WirePlayback>(value, "playback"),
    };
}

} // namespace lyrelle
