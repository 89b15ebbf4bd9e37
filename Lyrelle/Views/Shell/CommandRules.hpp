#pragma once

#include "Audio/AudioQueue.hpp"

#include <QString>

namespace lyrelle::CommandRules {

// The volume one step up or down: 0.06 either way, kept within [0, 1]; a volume that is not a number
// goes to the end the step heads for.
double volumeStep(double volume, bool up);

// The titles of the playback menu's items that follow the player.
QString playPauseTitle(bool isPlaying);
QString shuffleTitle(bool shuffle);
QString repeatTitle(RepeatMode mode);

} // namespace lyrelle::CommandRules
