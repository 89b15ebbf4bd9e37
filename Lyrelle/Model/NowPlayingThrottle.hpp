#pragma once

#include <optional>
#include <string>

namespace lyrelle {

// Decides, once per tick or track change, whether the system's now-playing display needs the player's
// state again. The display extrapolates the position itself while playing, so it is told again only
// when the real position drifts from that estimate (a seek, a stall) or the play state changes.
//
// Threading: main thread.
class NowPlayingThrottle {
public:
    // Beyond this drift from the estimate a playing track is published again (seconds).
    static constexpr double playingDrift = 1.5;
    // Beyond this move a paused track is published again (seconds).
    static constexpr double pausedDrift = 0.2;

    // The player as the tick reads it; `trackID` none when nothing is loaded.
    struct Reading {
        std::optional<std::string> trackID;
        bool isPlaying = false;
        double position = 0;
    };

    enum class Decision {
        // Nothing to tell.
        skip,
        // Nothing is loaded any more: clear the display, once.
        clear,
        // Another track (or a forced update): look its artwork up and publish.
        publishTrack,
        // Same track, but the state or the position moved: publish.
        publish,
    };

    // `force` treats the track as new. `interval` is how far the estimate advances on a skipped tick
    // while playing. Remembers what a publication shows.
    Decision decide(const Reading& reading, bool force, double interval);
    // A track is published (and not cleared since).
    bool hasTrack() const { return lastTrackID_.has_value(); }

private:
    std::optional<std::string> lastTrackID_;
    std::optional<bool> lastPlaying_;
    double lastPosition_ = -10;
};

} // namespace lyrelle
