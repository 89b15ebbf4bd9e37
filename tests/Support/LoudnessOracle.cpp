/*
 * Measures planar PCM with libebur128. The samples are interleaved and fed in one call, then the
 * gated loudness and the sample peaks are read from the same state; a failing library call throws.
 */
#include "Support/LoudnessOracle.hpp"

#include <algorithm>
#include <cmath>
#include <ebur128.h>
#include <memory>
#include <stdexcept>

namespace lyrelle::test {
namespace {

struct StateDeleter {
    // The library wants the address of a pointer; the local copy serves.
    void operator()(ebur128_state* state) const { ebur128_destroy(&state); }
};

void check(int status, const char* what) {
    if (status != EBUR128_SUCCESS) {
        throw std::runtime_error(what);
    }
}

} // namespace

OracleLoudness oracleLoudness(const std::vector<std::vector<float>>& planes, int sampleRate) {
    const auto channels = unsigned(planes.size());
    const std::unique_ptr<ebur128_state, StateDeleter> state(
        ebur128_init(channels, unsigned(sampleRate), EBUR128_MODE_I | EBUR128_MODE_SAMPLE_PEAK));
    if (!state) {
        throw std::runtime_error("ebur128_init failed");
    }
    // Keeps channels after the second out of the loudness sum; the peak loop below skips them as
    // well.
    for (unsigned c = 2; c < channels; ++c) {
        check(ebur128_set_channel(state.get(), c, EBUR128_UNUSED), "ebur128_set_channel failed");
    }
    const std::size_t frames = planes.empty() ? 0 : planes[0].size();
    // The first plane sets the frame count, so the others must be at least as long. In stereo,
    // channel 1 of frame 3 lands at index 7.
    std::vector<float> interleaved(frames * channels);
    for (std::size_t i = 0; i < frames; ++i) {
        for (unsigned c = 0; c < channels; ++c) {
            interleaved[i * channels + c] = planes[c][i];
        }
    }
    check(ebur128_add_frames_float(state.get(), interleaved.data(), frames),
          "ebur128_add_frames_float failed");

    OracleLoudness result;
    double lufs = 0;
    check(ebur128_loudness_global(state.get(), &lufs), "ebur128_loudness_global failed");
    // Negative infinity means that no block passed the gates.
    if (std::isfinite(lufs)) {
        result.lufs = lufs;
    }
    for (unsigned c = 0; c < std::min(channels, 2u); ++c) {
        double peak = 0;
        check(ebur128_sample_peak(state.get(), c, &peak), "ebur128_sample_peak failed");
        result.peak = std::max(result.peak, peak);
    }
    return result;
}

} // namespace lyrelle::test
