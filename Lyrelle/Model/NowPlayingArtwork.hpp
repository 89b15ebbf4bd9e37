#pragma once

#include "Library/Track.hpp"

#include <QImage>
#include <filesystem>
#include <optional>

namespace lyrelle {

class ArtworkStore;

// The image file the system's now-playing display shows for `track`, first hit wins: `external` (the
// picture of a file opened from disk), written as a PNG into `spoolDirectory`, named by the track id;
// the cached artwork file at 640 pixels or the nearest size on disk (never fetched) when `store` is
// there; otherwise none. A file whose header names no image format counts as none.
//
// Threading: main thread (reads and writes one small image per track change).
std::optional<std::filesystem::path> nowPlayingArtwork(const Track& track,
                                                       const std::optional<QImage>& external,
                                                       const ArtworkStore* store,
                                                       const std::filesystem::path& spoolDirectory);

} // namespace lyrelle
