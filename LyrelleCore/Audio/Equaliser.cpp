#include "Audio/Equaliser.hpp"

#include "Audio/FiniteSample.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lyrelle {
namespace {

constexpr double bandwidthOctaves = 1.0;
constexpr double fadeSeconds = 0.005;
// Bands this close to the Nyquist frequency are left out: the bilinear transform squeezes them.
constexpr double highestUsableFraction = 0.45;

} // namespace

Equaliser::Equaliser(double sampleRate) : blocks_(makeBlock(EqualiserSettings{}, sampleRate)) {}

void Equaliser::configure(const EqualiserSettings& settings, double sampleRate) {
    blocks_.publish(makeBlock(settings, sampleRate));
}

std::unique_ptr<Equaliser::Block> Equaliser::makeBlock(const EqualiserSettings& settings, double sampleRate) {
    auto block = std::make_unique<Block>();
    block->bypassed = settings.bypassed;
    block->globalGain = static_cast<float>(std::pow(10.0, settings.globalGainDB / 20.0));
    block->fadeStep = static_cast<float>(1.0 / std::max(1.0, fadeSeconds * sampleRate));
    for (std::size_t band = 0; band < EqualiserSettings::bandCount; ++band) {
        const double frequency = EqualiserSettings::frequencies[band];
        const double gain = settings.bandGainsDB[band];
        // A band at 0 dB is the identity; skipping it saves work and changes nothing.
        block->active[band] = gain != 0.0 && frequency < highestUsableFraction * sampleRate;
        if (!block->active[band]) {
            continue;
        }
        const double amplitude = std::pow(10.0, gain / 40.0);
        const double w0 = 2.0 * std::numbers::pi * frequency / sampleRate;
        const double alpha =
            std::sin(w0) * std::sinh(std::numbers::ln2 / 2.0 * bandwidthOctaves * w0 / std::sin(w0));
        const double a0 = 1.0 + alpha / amplitude;
        Biquad& filter = block->filters[band];
        filter.b0 = (1.0 + alpha * amplitude) / a0;
        filter.b1 = -2.0 * std::cos(w0) / a0;
        filter.b2 = (1.0 - alpha * amplitude) / a0;
        filter.a1 = filter.b1;
        filter.a2 = (1.0 - alpha / amplitude) / a0;
    }
    return block;
}

void Equaliser::filterChannel(const Block& block, int channel, const float* input,
                              std::uint32_t frames) noexcept {
    // A NaN or an infinity in the filters' state would stay there and silence every later sample:
    // such a sample passes as silence.
    std::transform(input, input + frames, scratch_.begin(), finiteOrSilence);
    for (std::size_t band = 0; band < EqualiserSettings::bandCount; ++band) {
        if (!block.active[band]) {
            continue;
        }
        const Biquad& f = block.filters[band];
        auto& [z1, z2] = state_[channel][band];
        for (std::uint32_t i = 0; i < frames; ++i) {
            const double x = scratch_[i];
            const double y = f.b0 * x + z1;
            z1 = f.b1 * x - f.a1 * y + z2;
            z2 = f.b2 * x - f.a2 * y;
            scratch_[i] = y;
        }
    }
    // Samples near the float limit, lifted by a band or the preamp, overflow to infinity: such a
    // sample plays as silence, and the filters start the next block from rest rather than ringing
    // at that level on.
    float* output = filtered_[channel].data();
    bool overflowed = false;
    for (std::uint32_t i = 0; i < frames; ++i) {
        const float sample = static_cast<float>(scratch_[i]) * block.globalGain;
        overflowed |= !std::isfinite(sample);
        output[i] = finiteOrSilence(sample);
    }
    if (overflowed) {
        state_[channel] = {};
    }
}

void Equaliser::process(float* left, float* right, std::uint32_t frames) noexcept {
    const Block& block = blocks_.current();
    const float target = block.bypassed ? 0.0F : 1.0F;
    if (wet_ == 0.0F && target == 0.0F) {
        return;
    }
    if (wet_ == 0.0F) {
        state_ = {}; // the filters did not run while bypassed; start them from rest
    }
    filterChannel(block, 0, left, frames);
    filterChannel(block, 1, right, frames);
    if (wet_ == 1.0F && target == 1.0F) {
        std::copy_n(filtered_[0].begin(), frames, left);
        std::copy_n(filtered_[1].begin(), frames, right);
        return;
    }
    const float step = target > wet_ ? block.fadeStep : -block.fadeStep;
    for (std::uint32_t i = 0; i < frames; ++i) {
        wet_ = std::clamp(wet_ + step, 0.0F, 1.0F);
        left[i] = left[i] * (1.0F - wet_) + filtered_[0][i] * wet_;
        right[i] = right[i] * (1.0F - wet_) + filtered_[1][i] * wet_;
    }
}

} // namespace lyrelle
