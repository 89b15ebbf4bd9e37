#pragma once

#include "Audio/Equaliser.hpp"

#include <vector>

namespace lyrelle {

// What the user set for playback. Stored as given; the engine clamps where it applies them.
struct EngineSettings {
    static constexpr auto eqFrequencies = EqualiserSettings::frequencies;

    float volume = 1.0F;    // 0 ... 1
    bool eqEnabled = false; // the equaliser is switched on
    std::vector<float> eqGains =
        std::vector<float>(EqualiserSettings::bandCount, 0.0F); // dB, lowest band first
    float preampDB = 0.0F;                                      // the equaliser's global gain
    double crossfade = 0.0;                                     // seconds; 0 = gapless transitions
    bool directMode = false; // bypasses equaliser, normalisation gain and crossfades

    bool operator==(const EngineSettings&) const = default;
};

} // namespace lyrelle
