#pragma once

#include "Library/Album.hpp"
#include "Library/Track.hpp"
#include "Storage/LiveProgress.hpp"
#include "Views/Tracks/TrackPlacement.hpp"

#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// What the page of one album shows of it: its rows grouped by disc, its facts, its download control
// and its footer. Pure functions.
namespace lyrelle::AlbumPageRules {

using LiveProgressMap = std::map<std::string, LiveProgress>;

enum class DownloadState { complete, inProgress, notDownloaded };

// The tracks with a running download (a live entry) or one waiting its turn (queued or
// downloading); paused and failed ones are not.
std::vector<Track> activeTracks(const std::vector<Track>& tracks, const LiveProgressMap& live);

// Complete once the store counts every track downloaded, else in progress while a track is active.
DownloadState downloadState(const Album& album, bool anyActive);

// Bytes on this computer (downloaded tracks whole, running ones as far as received) over the
// tracks' total; 0 when the total is below 1.
double downloadFraction(const std::vector<Track>& tracks, const LiveProgressMap& live);
std::int64_t totalBytes(const std::vector<Track>& tracks);

// A disc heading wherever the disc changes (also at the first row) when the tracks span several
// discs; the artist only where it is not the album's; a divider after every row but the last.
std::vector<TrackPlacement> placements(const std::string& albumArtistName, const std::vector<Track>& tracks);
// The track's number, or its position from 1 when it has none.
std::vector<std::optional<qint64>> numbers(const std::vector<Track>& tracks);

// Genre, year, "N titres" and the total duration, joined by " · ".
QString facts(const Album& album, std::size_t trackCount);
// The original files' size, then how many of the album's tracks are on this computer, if any.
QString footer(std::int64_t totalBytes, std::int64_t downloadedCount, std::size_t trackCount);

// The download control of the header.
struct Control {
    QString text;
    QString symbol; // empty: the progress ring instead
    QString help;
    bool enabled = true;

    bool operator==(const Control&) const = default;
};
Control control(DownloadState state, std::int64_t downloadedCount, std::size_t trackCount, bool online);

} // namespace lyrelle::AlbumPageRules
