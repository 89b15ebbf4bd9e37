#pragma once

#include "Audio/PCMBuffer.hpp"
#include "Audio/ScheduledBuffer.hpp"

#include <cstdint>
#include <memory>

struct SwrContext;

namespace lyrelle {

// Turns a deck's decoded audio (the track's rate and channels) into stereo at the graph's rate.
// Stereo at the graph's rate passes unchanged and mono goes to both channels at unity, sample for
// sample; anything else goes through libswresample (its standard downmix: centre and surrounds at
// -3 dB, no LFE, normalised). The resampler's delay is drained at the end of the track, so nothing
// of the track is lost.
//
// Threading: used only on its deck's decode thread.
class DeckResampler {
public:
    DeckResampler();
    ~DeckResampler();
    DeckResampler(const DeckResampler&) = delete;
    DeckResampler& operator=(const DeckResampler&) = delete;

    // Prepares for this input and graph rate; audio held from before a different input, rate or
    // generation (a seek, a reset) is dropped.
    void prepare(const PCMFormat& input, double graphRate, std::uint64_t generation);
    // The converted frames, or nothing while the resampler is still filling its delay line.
    std::unique_ptr<ScheduledBuffer> convert(const PCMBuffer& input);
    // What the resampler still holds, at the end of the track.
    std::unique_ptr<ScheduledBuffer> drain();

private:
    struct SwrDeleter {
        void operator()(SwrContext* context) const;
    };
    std::unique_ptr<ScheduledBuffer> convertWithSwr(const float* const* planes, int frames);
    std::unique_ptr<ScheduledBuffer> takeOutput(int frames, bool last);

    PCMFormat input_;
    double graphRate_ = 0;
    std::uint64_t generation_ = 0;
    bool prepared_ = false;
    std::unique_ptr<SwrContext, SwrDeleter> swr_;
    std::unique_ptr<ScheduledBuffer> output_;
    std::int64_t inputFrames_ = 0;      // track frames given since prepare
    std::int64_t outputFrames_ = 0;     // graph frames produced since prepare
    std::int64_t attributedFrames_ = 0; // track frames handed out with them
};

} // namespace lyrelle
