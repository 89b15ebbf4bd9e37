#pragma once

namespace lyrelle::LoudnessAnalyzer {

// A file's integrated loudness and sample peak, measured on its first two channels.
struct Result {
    double lufs = -70; // integrated loudness; -70 when no block passes the absolute gate
    double peak = 0;   // largest absolute sample, 1.0 being full scale

    bool operator==(const Result&) const = default;
};

// The loudness every track is brought to when normalisation is on.
inline constexpr double targetLUFS = -14;

// The gain in dB that brings a measured track to the target: at most +12 dB and at least -15 dB, and
// never so much that the peak comes closer than 0.3 dB to full scale.
float gainDB(double lufs, double peak, double target);

} // namespace lyrelle::LoudnessAnalyzer
