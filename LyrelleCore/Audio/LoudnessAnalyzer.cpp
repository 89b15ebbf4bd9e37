/*
 * Streams decoded audio through a LoudnessMeter one buffer at a time, and separately turns such a
 * measurement into a playback gain.
 */
#include "Audio/LoudnessAnalyzer.hpp"

#include "Audio/AudioDecoder.hpp"
#include "Audio/DecoderError.hpp"
#include "Audio/LoudnessMeter.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace lyrelle::LoudnessAnalyzer {
namespace {

constexpr std::int64_t bufferFrames = 32768;

} // namespace

Result analyze(std::shared_ptr<ByteSource> source, AudioFileTypeID hint) {
    AudioDecoder decoder(std::move(source), hint);
    const PCMFormat format = decoder.processingFormat();
    // Written as a negation so that a NaN rate is refused too.
    if (!(format.sampleRate > 0) || format.channels <= 0) {
        throw DecoderError::unsupportedFormat();
    }
    PCMBuffer buffer(format, bufferFrames);
    // Taken once and used for every read, so the buffer must keep its storage throughout the loop.
    std::vector<const float*> planes;
    for (int c = 0; c < format.channels; ++c) {
        planes.push_back(buffer.channel(c));
    }
    LoudnessMeter meter(format.sampleRate, format.channels);
    while (decoder.read(buffer) > 0) {
        meter.add(planes, std::size_t(buffer.frameLength()));
    }
    return meter.result();
}

float gainDB(double lufs, double peak, double target) {
    double gain = target - lufs;
    gain = gain >= 12 ? 12 : std::max(gain, -15.0);
    // The peak limit comes last and can undercut the wanted gain: -20 LUFS with target -14 asks
    // for 6 dB, but a peak of 0.9 allows about 0.6.
    if (peak > 0) {
        gain = std::min(gain, -20 * std::log10(peak) - 0.3);
    }
    return float(gain);
}

} // namespace lyrelle::LoudnessAnalyzer
