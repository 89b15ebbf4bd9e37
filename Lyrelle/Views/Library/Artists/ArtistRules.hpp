#pragma once

#include "Library/Track.hpp"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <vector>

// What the artists grid and an artist's page show of artists. Pure.
namespace lyrelle::ArtistRules {

// The rows an artist's page draws of its tracks; play, shuffle, download and the count use them all.
inline constexpr std::size_t shownTrackRows = 200;

// The count with " album", and "s" from 2 on.
QString albumCount(std::int64_t count);
// The artist page's counts: the albums as above, " · ", the tracks with " titres" whatever their number.
QString counts(std::size_t albums, std::size_t tracks);
// The artists page's subtitle: the count with " artistes" once loaded (no singular form), else empty.
QString pageSubtitle(bool loaded, std::size_t count);
// The artists page with nothing to list; `filtered`: downloaded music only.
QString emptyTitle(bool filtered);

struct DownloadButton {
    bool shown = false;
    bool enabled = false;

    bool operator==(const DownloadButton&) const = default;
};
// "Tout télécharger": shown while a track is not on this computer, usable online only.
DownloadButton downloadButton(const std::vector<Track>& tracks, bool online);

} // namespace lyrelle::ArtistRules
