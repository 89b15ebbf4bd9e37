#include "Audio/LoudnessAnalyzer.hpp"

#include <algorithm>
#include <cmath>

namespace lyrelle::LoudnessAnalyzer {

float gainDB(double lufs, double peak, double target) {
    double gain = target - lufs;
    gain = gain >= 12 ? 12 : std::max(gain, -15.0);
    if (peak > 0) {
        gain = std::min(gain, -20 * std::log10(peak) - 0.3);
    }
    return float(gain);
}

} // namespace lyrelle::LoudnessAnalyzer
