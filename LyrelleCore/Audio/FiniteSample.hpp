#pragma once

#include <cmath>

namespace lyrelle {

// A NaN or an infinity must not reach the output (nor, through a volume of 0, turn into a NaN
// there): it plays as silence. A compare and a select, which the mixing loops keep vectorised.
inline float finiteOrSilence(float sample) noexcept {
    return std::isfinite(sample) ? sample : 0.0F;
}

} // namespace lyrelle
