/*
 * Computes planar test signals and measures how well a sine fits given samples. Durations become
 * rounded frame counts, and noise comes from engines with fixed seeds, so a repeated call gives
 * the same samples. `fitSine` counts phase from second 0 as `sine` does, so a generated tone can
 * be sent through audio code and its level, delay and distortion read from the result.
 */
#include "Support/TestSignals.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>

namespace lyrelle::test {
namespace {

constexpr double twoPi = 2 * std::numbers::pi;

std::size_t frameCount(int sampleRate, double seconds) {
    // Rounded, because a product just under a whole number would lose a frame if truncated.
    return std::size_t(std::llround(seconds * sampleRate));
}

// Uniform in [-1, 1) from the engine's raw output, so the samples are the same with every library.
double uniform(std::mt19937& engine) {
    // The divisor is 2^31: an output of 0 gives -1, 2^31 gives 0 and the largest 32-bit value
    // stays just under 1.
    return double(engine()) / 2147483648.0 - 1;
}

} // namespace

SineFit fitSine(std::span<const float> samples, double rate, double frequency, double startSeconds) {
    const auto phase = [&](std::size_t i) { return twoPi * frequency * (startSeconds + double(i) / rate); };
    const auto count = double(samples.size());
    double inPhase = 0;
    double quadrature = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Projects the samples on a sine and a cosine. Over whole periods the factor 2/count makes
        // a pure sine of amplitude 0.5 give 0.5; over a broken period the two sums leak into each
        // other. Empty input skips both loops and yields zeros.
        inPhase += 2 * double(samples[i]) * std::sin(phase(i)) / count;
        quadrature += 2 * double(samples[i]) * std::cos(phase(i)) / count;
    }
    double rest = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double left =
            double(samples[i]) - inPhase * std::sin(phase(i)) - quadrature * std::cos(phase(i));
        rest += left * left / count;
    }
    // A sine late by d has an in-phase part A·cos(ωd) and a quadrature part -A·sin(ωd), hence the
    // minus sign. At 1000 Hz, a quarter turn reads as 0.00025 s.
    return {std::hypot(inPhase, quadrature), std::atan2(-quadrature, inPhase) / (twoPi * frequency),
            std::sqrt(rest)};
}

Planes sine(double frequency, double amplitude, int sampleRate, int channels, double seconds) {
    std::vector<float> samples(frameCount(sampleRate, seconds));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = float(amplitude * std::sin(twoPi * frequency * double(i) / sampleRate));
    }
    return Planes(std::size_t(channels), samples);
}

Planes pinkNoise(double rmsDBFS, int sampleRate, int channels, double seconds) {
    Planes planes;
    for (int c = 0; c < channels; ++c) {
        // Seeded by channel number, so the planes differ and channel 0 stays the same whatever the
        // channel count.
        std::mt19937 engine(std::uint32_t(1000 + c));
        // Paul Kellet's economy pink filter: three leaky integrators and the direct white term.
        double b0 = 0, b1 = 0, b2 = 0;
        std::vector<double> pink(frameCount(sampleRate, seconds));
        for (auto& sample : pink) {
            const double white = uniform(engine);
            b0 = 0.99765 * b0 + white * 0.0990460;
            b1 = 0.96300 * b1 + white * 0.2965164;
            b2 = 0.57000 * b2 + white * 1.0526913;
            sample = b0 + b1 + b2 + white * 0.1848;
        }
        double energy = 0;
        for (const double sample : pink) {
            energy += sample * sample;
        }
        // Scales from the level measured: -20 dBFS asks for an RMS of 0.1, so noise at 0.5 is
        // multiplied by 0.2. Peaks are not clamped and can pass 1 at high levels.
        const double scale = std::pow(10.0, rmsDBFS / 20) / std::sqrt(energy / double(pink.size()));
        std::vector<float>& plane = planes.emplace_back(pink.size());
        std::transform(pink.begin(), pink.end(), plane.begin(),
                       [scale](double x) { return float(x * scale); });
    }
    return planes;
}

Planes programme(int sampleRate, int channels) {
    struct Passage {
        double seconds;
        double gainDB; // -inf for silence
    };
    const Passage passages[] = {
        {3, -12}, {1, -HUGE_VAL}, {2, -40}, {3, -9}, {1, -HUGE_VAL}, {2, -55}, {2, -15}, {1.5, -30},
    };
    const double chord[] = {110, 164.8, 220, 277.2, 659.3, 1318.5, 3520};
    Planes planes{std::size_t(channels)};
    std::mt19937 engine(7);
    std::size_t start = 0;
    for (const auto& passage : passages) {
        const std::size_t frames = frameCount(sampleRate, passage.seconds);
        // -40 dB gives 0.01, and minus infinity gives exactly 0.
        const double gain = std::pow(10.0, passage.gainDB / 20);
        for (int c = 0; c < channels; ++c) {
            planes[std::size_t(c)].resize(start + frames);
        }
        for (std::size_t i = 0; i < frames; ++i) {
            // Time runs on across passages, so neither chord nor beat restarts at a boundary.
            const double t = double(start + i) / sampleRate;
            // A beat every half second: a decaying envelope over the chord, plus a noise hit.
            const double beat = std::exp(-8 * std::fmod(t, 0.5));
            for (int c = 0; c < channels; ++c) {
                double tone = 0;
                for (std::size_t k = 0; k < std::size(chord); ++k) {
                    // Each channel is detuned by 0.2 % per index: 220 Hz becomes 220.44 Hz in
                    // channel 1.
                    tone += std::sin(twoPi * chord[k] * (1 + 0.002 * c) * t + double(k)) / double(k + 1);
                }
                // The channels draw in turn from one engine, in silences too, so a different
                // channel count changes the noise in every channel.
                const double value = gain * (0.25 * tone * (0.4 + 0.6 * beat) + 0.3 * beat * uniform(engine));
                planes[std::size_t(c)][start + i] = float(std::clamp(value, -1.0, 1.0));
            }
        }
        start += frames;
    }
    return planes;
}

Planes sweep(int sampleRate, int channels, double seconds) {
    const double low = 20;
    // At 8000 Hz the sweep ends at 3600 Hz; at 48000 Hz the 20000 limit applies.
    const double high = std::min(20000.0, 0.45 * sampleRate);
    const double duration = seconds;
    const double rate = std::log(high / low);
    std::vector<float> samples(frameCount(sampleRate, seconds));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double t = double(i) / sampleRate;
        // The integral of a frequency rising exponentially from `low` to `high`. Multiplying the
        // momentary frequency by t instead would sweep too far.
        const double phase = twoPi * low * duration / rate * (std::exp(t / duration * rate) - 1);
        samples[i] = float(0.5 * std::sin(phase));
    }
    return Planes(std::size_t(channels), samples);
}

} // namespace lyrelle::test
