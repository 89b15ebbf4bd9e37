#pragma once

#include "Library/Track.hpp"
#include "Storage/LiveProgress.hpp"

#include <QString>
#include <optional>

// What the current track's download button shows. Pure functions.
namespace lyrelle::CurrentDownloadRules {

struct Button {
    enum class Kind {
        // Nothing: no track loaded (no session, or an id the store does not know).
        none,
        // A ring while the download runs.
        ring,
        // The downloaded mark, not a button.
        downloaded,
        // A button that downloads the track.
        offer,
    };
    Kind kind = Kind::none;
    double fraction = 0;
    QString help;
    bool operator==(const Button&) const = default;
};

// `track` is the store's copy; `live` the running download of the track, if any.
Button button(const std::optional<Track>& track, const std::optional<LiveProgress>& live);

} // namespace lyrelle::CurrentDownloadRules
