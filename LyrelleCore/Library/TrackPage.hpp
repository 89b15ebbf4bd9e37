#pragma once

#include "Library/SQLValue.hpp"
#include "Library/Track.hpp"
#include "Library/TrackSort.hpp"

#include <optional>
#include <vector>

namespace lyrelle {

// Where a page of the track list ended: its order and the sort keys of its last row, for the next
// page to start right after that row, wherever the rows before it went meanwhile.
struct TrackCursor {
    TrackSort sort = TrackSort::title;
    std::vector<SQLValue> keys;

    bool operator==(const TrackCursor&) const = default;
};

// One page of the track list; `next` is none when the page holds fewer rows than were asked, as
// the list ends with it.
struct TrackPage {
    std::vector<Track> tracks;
    std::optional<TrackCursor> next;
};

} // namespace lyrelle
