#pragma once

#include "Audio/AudioFileType.hpp"
#include "Audio/ByteSource.hpp"

#include <memory>

namespace lyrelle::LoudnessAnalyzer {

// A file's integrated loudness and sample peak, measured on its first two channels.
struct Result {
    double lufs = -70; // integrated loudness; -70 when no block passes the absolute gate
    double peak = 0;   // largest absolute sample, 1.0 being full scale

    bool operator==(const Result&) const = default;
};

// The loudness every track is brought to when normalisation is on.
inline constexpr double targetLUFS = -14;

// Decodes the whole source and measures it (see LoudnessMeter). Blocks the calling thread for the
// whole decode and shares nothing, so several analyses may run at once on different threads. Throws
// what the decoder or the source throws, and DecoderError::unsupportedFormat when the decoder's
// format has no usable rate or channel count.
Result analyze(std::shared_ptr<ByteSource> source, AudioFileTypeID hint);

// The gain in dB that brings a measured track to the target: at most +12 dB and at least -15 dB, and
// never so much that the peak comes closer than 0.3 dB to full scale.
float gainDB(double lufs, double peak, double target);

} // namespace lyrelle::LoudnessAnalyzer
