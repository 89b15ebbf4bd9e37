#include "Audio/LoudnessMeter.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <stdexcept>

namespace lyrelle {
namespace {

// The K-weighting constants, given so that the filters come out right at any rate: the prewarped
// tangents are tan(pi * f0 / fs) with the pi folded into the numerator.
constexpr double shelfOmega = 5284.078578647628; // pi * 1681.974450955533 Hz
constexpr double shelfQ = 0.7071752369554196;
constexpr double shelfVh = 1.5848647011308556;
constexpr double shelfVb = 1.2587209302325617;
constexpr double highPassOmega = 119.8061151453059; // pi * 38.13547087602444 Hz
constexpr double highPassQ = 0.5003270373238773;

constexpr double absoluteGate = -70;
constexpr double relativeGate = -10;
constexpr double minimumEnergy = 1e-12;

double loudness(double energy) {
    return 10 * std::log10(std::max(energy, minimumEnergy)) - 0.691;
}

double mean(const std::vector<double>& values) {
    return std::accumulate(values.begin(), values.end(), 0.0) / double(values.size());
}

} // namespace

Biquad LoudnessMeter::preFilter(double sampleRate) {
    const double k = std::tan(shelfOmega / sampleRate);
    const double a0 = 1 + k / shelfQ + k * k;
    return Biquad{
        .b0 = (shelfVh + shelfVb * k / shelfQ + k * k) / a0,
        .b1 = 2 * (k * k - shelfVh) / a0,
        .b2 = (shelfVh - shelfVb * k / shelfQ + k * k) / a0,
        .a1 = 2 * (k * k - 1) / a0,
        .a2 = (1 - k / shelfQ + k * k) / a0,
    };
}

Biquad LoudnessMeter::highPass(double sampleRate) {
    const double k = std::tan(highPassOmega / sampleRate);
    const double a0 = 1 + k / highPassQ + k * k;
    // The numerator stays 1, -2, 1: the gain at high frequencies is taken as unity, not normalised.
    return Biquad{
        .b0 = 1,
        .b1 = -2,
        .b2 = 1,
        .a1 = 2 * (k * k - 1) / a0,
        .a2 = (1 - k / highPassQ + k * k) / a0,
    };
}

LoudnessMeter::LoudnessMeter(double sampleRate, int channels) {
    // The ring below is sized from the rate, so only rates of real audio are taken.
    if (!PCMFormat{sampleRate, channels}.isSupported()) {
        throw std::invalid_argument("LoudnessMeter needs the rate and channel count of playable audio");
    }
    measured_ = std::size_t(std::min(channels, 2));
    blockFrames_ = std::size_t(0.4 * sampleRate);
    hopFrames_ = std::size_t(0.1 * sampleRate);
    preFilters_.fill(preFilter(sampleRate));
    highPasses_.fill(highPass(sampleRate));
    ring_.assign(blockFrames_, 0.0);
    framesToBlock_ = blockFrames_;
}

void LoudnessMeter::add(std::span<const float* const> planes, std::size_t frames) {
    if (planes.size() < measured_) {
        throw std::invalid_argument("LoudnessMeter::add needs one plane per channel");
    }
    std::array<const float*, 2> measuredPlanes{planes[0], measured_ > 1 ? planes[1] : nullptr};
    for (std::size_t c = 0; c < measured_; ++c) {
        const float* samples = measuredPlanes[c];
        float largest = 0;
        bool finite = true;
        for (std::size_t i = 0; i < frames; ++i) {
            const float magnitude = std::fabs(samples[i]);
            const bool usable = magnitude <= std::numeric_limits<float>::max(); // false for NaN and infinity
            finite = finite && usable;
            largest = usable ? std::max(largest, magnitude) : largest;
        }
        peak_ = std::max(peak_, largest);
        if (!finite) {
            // One NaN or infinity would stay in the filters' state and end the measurement: such
            // samples count as silence.
            std::vector<float>& copy = finiteCopies_[c];
            copy.assign(samples, samples + frames);
            std::ranges::replace_if(
                copy, [](float x) { return !std::isfinite(x); }, 0.0F);
            measuredPlanes[c] = copy.data();
        }
    }
    if (measured_ == 2) {
        filter<2>(measuredPlanes, frames);
    } else {
        filter<1>(measuredPlanes, frames);
    }
}

template <std::size_t Measured>
void LoudnessMeter::filter(const std::array<const float*, 2>& planes, std::size_t frames) {
    // The state is worked on in locals: writes to the ring could otherwise alias it and force a reload
    // of every coefficient on every frame.
    std::array<Biquad, Measured> pre;
    std::array<Biquad, Measured> high;
    std::copy_n(preFilters_.begin(), Measured, pre.begin());
    std::copy_n(highPasses_.begin(), Measured, high.begin());
    double* const ring = ring_.data();
    std::size_t position = ringPosition_;
    double sum = ringSum_;

    std::size_t done = 0;
    while (done < frames) {
        const std::size_t run = std::min(frames - done, framesToBlock_);
        for (std::size_t i = done; i < done + run; ++i) {
            double energy = 0;
            for (std::size_t c = 0; c < Measured; ++c) {
                const double y = high[c].process(pre[c].process(double(planes[c][i])));
                energy += y * y;
            }
            sum += energy - ring[position];
            ring[position] = energy;
            if (++position == blockFrames_) {
                position = 0;
            }
        }
        done += run;
        framesToBlock_ -= run;
        if (framesToBlock_ == 0) {
            // The running sum collects rounding errors and may dip just below zero after loud passages.
            blocks_.push_back(std::max(sum, 0.0) / double(blockFrames_));
            framesToBlock_ = hopFrames_;
        }
    }

    std::copy_n(pre.begin(), Measured, preFilters_.begin());
    std::copy_n(high.begin(), Measured, highPasses_.begin());
    ringPosition_ = position;
    ringSum_ = sum;
}

LoudnessAnalyzer::Result LoudnessMeter::result() const {
    std::vector<double> gated;
    std::copy_if(blocks_.begin(), blocks_.end(), std::back_inserter(gated),
                 [](double z) { return loudness(z) > absoluteGate; });
    if (gated.empty()) {
        return {.lufs = absoluteGate, .peak = double(peak_)};
    }
    const double threshold = loudness(mean(gated)) + relativeGate;
    std::vector<double> kept;
    std::copy_if(gated.begin(), gated.end(), std::back_inserter(kept),
                 [threshold](double z) { return loudness(z) > threshold; });
    return {.lufs = loudness(mean(kept.empty() ? gated : kept)), .peak = double(peak_)};
}

} // namespace lyrelle
