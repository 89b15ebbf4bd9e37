#pragma once

#include "Base/HashCombine.hpp"
#include "Base/Timestamp.hpp"
#include "Library/Track.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace lyrelle {

// One playlist as the lists show it. `id` is the server's, or "local-" + a UUID until the server
// has created it. Lists identify it by `id`.
struct Playlist {
    std::string id{};
    std::string name{};
    Timestamp updatedAt{};
    std::int64_t trackCount = 0;
    std::vector<std::string> artworkIDs{}; // of the entries' albums, in entry order
    std::int64_t downloadedCount = 0;
    bool pendingCreation = false;
    bool pinned = false;

    bool operator==(const Playlist&) const = default;
};

// One entry of a playlist. Its `id` is the entry's own, so one track can stand twice in a playlist;
// lists identify entries by it.
struct PlaylistEntry {
    std::string id{};
    Track track{};

    bool operator==(const PlaylistEntry&) const = default;
};

} // namespace lyrelle

template <> struct std::hash<lyrelle::Playlist> {
    std::size_t operator()(const lyrelle::Playlist& p) const noexcept {
        return lyrelle::HashCombine::of(p.id, p.name, p.updatedAt, p.trackCount, p.artworkIDs,
                                        p.downloadedCount, p.pendingCreation, p.pinned);
    }
};

template <> struct std::hash<lyrelle::PlaylistEntry> {
    std::size_t operator()(const lyrelle::PlaylistEntry& e) const noexcept {
        return lyrelle::HashCombine::of(e.id, e.track);
    }
};
