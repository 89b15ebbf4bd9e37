#pragma once

#include "Audio/Biquad.hpp"
#include "Audio/LoudnessAnalyzer.hpp"
#include "Audio/PCMBuffer.hpp"

#include <array>
#include <cstddef>
#include <span>
#include <vector>

namespace lyrelle {

// Measures integrated loudness (ITU-R BS.1770: K-weighting, 400 ms blocks every 100 ms, absolute gate
// at -70 LUFS, relative gate 10 LU below) and the sample peak of a stream fed in planar float blocks.
// Only the first two channels are measured, each with weight 1; centre, surround and LFE are ignored.
// Memory stays one ring of 400 ms of energies plus one number per 100 ms block, whatever the length.
// Not thread-safe; one meter measures one stream on one thread.
class LoudnessMeter {
public:
    // sampleRate in Hz and the stream's channel count, within what PCMFormat supports; throws
    // std::invalid_argument otherwise.
    LoudnessMeter(double sampleRate, int channels);

    // Feeds frames: planes holds one pointer per channel of the stream, each to `frames` samples. A
    // sample that is not finite counts as silence.
    void add(std::span<const float* const> planes, std::size_t frames);

    // The measurement of everything fed so far; a trailing part shorter than a hop makes no block.
    LoudnessAnalyzer::Result result() const;

    // The K-weighting sections at a sample rate: the high-shelf pre-filter and the RLB high-pass.
    static Biquad preFilter(double sampleRate);
    static Biquad highPass(double sampleRate);

private:
    template <std::size_t Measured>
    void filter(const std::array<const float*, 2>& planes, std::size_t frames);

    std::size_t measured_;
    std::size_t blockFrames_;
    std::size_t hopFrames_;
    std::array<Biquad, 2> preFilters_;
    std::array<Biquad, 2> highPasses_;
    std::vector<double> ring_; // per-frame energies of the last block, oldest at ringPosition_
    std::size_t ringPosition_ = 0;
    double ringSum_ = 0;
    std::size_t framesToBlock_;  // frames until the next block ends
    std::vector<double> blocks_; // mean square energy of each block
    float peak_ = 0;
    std::array<std::vector<float>, 2> finiteCopies_; // planes holding a NaN or an infinity, mended
};

} // namespace lyrelle
