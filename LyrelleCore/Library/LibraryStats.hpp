#pragma once

#include <cstdint>

namespace lyrelle {

// Counts and sizes of the catalogue and of what is downloaded ("downloaded": a downloads row in
// the state 'done').
struct LibraryStats {
    std::int64_t artists = 0;
    std::int64_t albums = 0;
    std::int64_t tracks = 0;
    std::int64_t downloadedTracks = 0;
    std::int64_t downloadedAlbums = 0;
    std::int64_t downloadedBytes = 0;
    std::int64_t totalBytes = 0;

    bool operator==(const LibraryStats&) const = default;
};

} // namespace lyrelle
