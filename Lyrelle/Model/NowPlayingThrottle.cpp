/*
 * Compares each reading with the remembered track, play state and estimated position. A publish
 * stores the reading, a skip while playing advances the estimate, and a lost track clears once.
 */
#include "Model/NowPlayingThrottle.hpp"

#include <cmath>

namespace lyrelle {

NowPlayingThrottle::Decision NowPlayingThrottle::decide(const Reading& reading, bool force, double interval) {
    if (!reading.trackID) {
        if (!lastTrackID_) {
            return Decision::skip;
        }
        lastTrackID_.reset();
        lastPlaying_.reset();
        return Decision::clear;
    }
    const bool isNew = force || lastTrackID_ != reading.trackID;
    if (!isNew) {
        const double drift = std::abs(reading.position - lastPosition_);
        const bool unchanged = lastPlaying_ == reading.isPlaying && drift <= playingDrift &&
                               (reading.isPlaying || drift <= pausedDrift);
        if (unchanged) {
            if (reading.isPlaying) {
                // After a publish at 10.0, a reading of 10.5 is skipped and the estimate becomes
                // 10.5; 12.5 then drifts 2.0 and publishes.
                lastPosition_ += interval;
            }
            return Decision::skip;
        }
    }
    lastTrackID_ = reading.trackID;
    lastPlaying_ = reading.isPlaying;
    lastPosition_ = reading.position;
    return isNew ? Decision::publishTrack : Decision::publish;
}

} // namespace lyrelle
