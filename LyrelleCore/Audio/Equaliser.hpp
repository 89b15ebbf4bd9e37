#pragma once

#include "Audio/RealtimeExchange.hpp"

#include <array>
#include <cstdint>

namespace lyrelle {

// What the equaliser applies: gains in dB, already clamped by the caller.
struct EqualiserSettings {
    static constexpr std::size_t bandCount = 10;
    // Band centres in Hz, lowest first; every band is a peaking filter one octave wide.
    static constexpr std::array<float, bandCount> frequencies{32,   64,   125,  250,  500,
                                                              1000, 2000, 4000, 8000, 16000};

    bool bypassed = true;
    float globalGainDB = 0;
    std::array<float, bandCount> bandGainsDB{};

    bool operator==(const EqualiserSettings&) const = default;
};

// Ten peaking biquads (RBJ cookbook coefficients, double-precision state per channel) and a global
// gain. While bypassed the signal passes bit for bit; switching the bypass cross-fades the dry and the
// filtered signal over about 5 ms instead of resetting, so the switch does not click. A sample that is
// not finite enters the filters as silence; one that the filters lift beyond the float range leaves
// them as silence, and they start the next block from rest.
//
// Threading: `configure` is called from one control thread at a time; `process` runs on the
// real-time thread only and neither allocates nor locks. New settings reach the real-time thread as
// an immutable block (see RealtimeExchange).
class Equaliser {
public:
    static constexpr std::uint32_t maxFrames = 1024;

    explicit Equaliser(double sampleRate);

    void configure(const EqualiserSettings& settings, double sampleRate);

    // Filters `frames` (at most maxFrames) frames in place.
    void process(float* left, float* right, std::uint32_t frames) noexcept;

private:
    struct Biquad {
        double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    };
    struct Block {
        bool bypassed = true;
        float globalGain = 1;
        std::array<bool, EqualiserSettings::bandCount> active{};
        std::array<Biquad, EqualiserSettings::bandCount> filters{};
        float fadeStep = 1;
    };
    static std::unique_ptr<Block> makeBlock(const EqualiserSettings& settings, double sampleRate);
    void filterChannel(const Block& block, int channel, const float* input, std::uint32_t frames) noexcept;

    RealtimeExchange<Block> blocks_;
    // Real-time state.
    std::array<std::array<std::array<double, 2>, EqualiserSettings::bandCount>, 2> state_{};
    float wet_ = 0; // 0: dry only, 1: filtered only
    std::array<double, maxFrames> scratch_{};
    std::array<std::array<float, maxFrames>, 2> filtered_{};
};

} // namespace lyrelle
