#pragma once

#include <QString>

namespace lyrelle {

// How one row sits in a grouped list (an album by disc, the history by day): a heading above it,
// whether it shows its artist, and a divider below it.
struct TrackPlacement {
    QString heading; // empty: none
    int headingTopPadding = 0;
    bool showArtist = true;
    bool showDivider = false;

    bool operator==(const TrackPlacement&) const = default;
};

} // namespace lyrelle
