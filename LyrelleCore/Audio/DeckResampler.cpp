/*
 * Converts decoded PCM to stereo buffers at the graph's rate and keeps count of the track frames
 * each one stands for. `prepare` comes first and decides whether a libswresample context is
 * needed; `convert` then either feeds that context or copies the samples, and `drain` empties the
 * context after the last `convert`. Both paths leave their result in `output_` and end in
 * `takeOutput`, which trims it, attributes track frames to it and gives it away. The three frame
 * counters run from one effective `prepare` to the next.
 */
#include "Audio/DeckResampler.hpp"

#include "Audio/FFmpegLibrary.hpp"

#include <algorithm>
#include <cmath>

namespace lyrelle {

// `functions()` does not throw here, since a context can only have been made through the same
// loaded table.
void DeckResampler::SwrDeleter::operator()(SwrContext* context) const {
    ffmpeg::functions().swr_free(&context);
}

DeckResampler::DeckResampler() = default;
DeckResampler::~DeckResampler() = default;

namespace {

// Returns an initialised context that the caller owns, or null when allocation or initialisation
// fails. Input and output are both planar float; only rate and channels change.
SwrContext* makeSwr(const PCMFormat& input, int graphRate, bool highQuality) {
    const ffmpeg::Functions& av = ffmpeg::functions();
    AVChannelLayout in{};
    av.av_channel_layout_default(&in, input.channels);
    AVChannelLayout out{};
    av.av_channel_layout_default(&out, 2);
    SwrContext* swr = nullptr;
    const int made =
        av.swr_alloc_set_opts2(&swr, &out, AV_SAMPLE_FMT_FLTP, graphRate, &in, AV_SAMPLE_FMT_FLTP,
                               static_cast<int>(std::lround(input.sampleRate)), 0, nullptr);
    // The context holds its own copies of the layouts, so these go before the result is checked
    // and no path leaks them.
    av.av_channel_layout_uninit(&in);
    av.av_channel_layout_uninit(&out);
    if (made < 0 || swr == nullptr) {
        return nullptr;
    }
    if (highQuality) {
        // The result is not checked: without soxr it is `swr_init` that fails, and the caller
        // tries again with `highQuality` false. Options must be set before `swr_init` to take
        // effect.
        av.av_opt_set(swr, "resampler", "soxr", 0);
    }
    av.av_opt_set_double(swr, "lfe_mix_level", 0.0, 0);
    if (av.swr_init(swr) < 0) {
        // `swr_free` also nulls the pointer, so the return below reports the failure.
        av.swr_free(&swr);
    }
    return swr;
}

} // namespace

void DeckResampler::prepare(const PCMFormat& input, double graphRate, std::uint64_t generation) {
    // An unchanged call must leave everything alone: the context's delay line and the counters
    // carry over from one buffer to the next.
    if (prepared_ && input == input_ && graphRate == graphRate_ && generation == generation_) {
        return;
    }
    prepared_ = true;
    input_ = input;
    graphRate_ = graphRate;
    generation_ = generation;
    inputFrames_ = 0;
    outputFrames_ = 0;
    attributedFrames_ = 0;
    swr_.reset();
    // Mono at the graph's rate needs no context, because `convert` duplicates its channel.
    if (input.sampleRate != graphRate || input.channels > 2) {
        const int rate = static_cast<int>(std::lround(graphRate));
        // soxr when FFmpeg was built with it, else libswresample's own filter.
        SwrContext* swr = makeSwr(input, rate, true);
        swr_.reset(swr != nullptr ? swr : makeSwr(input, rate, false));
    }
}

// Closes the accounting for one conversion and hands over `output_`. `last` attributes all the
// input given so far instead of the share computed from the output.
std::unique_ptr<ScheduledBuffer> DeckResampler::takeOutput(int frames, bool last) {
    // A negative count is an error code from `swr_convert` and must not reduce the total. Example
    // at 44100 to 48000 Hz: 1024 frames in and 1098 out stand for 1098 * 44100 / 48000, rounded to
    // 1009 track frames; the remaining 15 go to later buffers.
    outputFrames_ += std::max(frames, 0);
    // Output frames stand for track frames at the rate ratio, so that the player's time follows what
    // is heard (the resampler's delay included); the last buffer settles any rounding.
    const std::int64_t standsFor =
        last ? inputFrames_
             : std::min(inputFrames_,
                        static_cast<std::int64_t>(std::llround(static_cast<double>(outputFrames_) *
                                                               input_.sampleRate / graphRate_)));
    // Returning before `attributedFrames_` moves leaves the unattributed track frames to the next
    // buffer that has audio.
    if (frames <= 0) {
        return nullptr;
    }
    auto buffer = std::move(output_);
    buffer->frames = static_cast<std::uint32_t>(frames);
    // The vectors were sized for the most the resampler could produce; cut them to what it did
    // produce.
    buffer->left.resize(static_cast<std::size_t>(frames));
    buffer->right.resize(static_cast<std::size_t>(frames));
    buffer->trackFrames = standsFor - attributedFrames_;
    attributedFrames_ = standsFor;
    return buffer;
}

// Null `planes` with 0 frames flushes the context and marks the output as the last.
std::unique_ptr<ScheduledBuffer> DeckResampler::convertWithSwr(const float* const* planes, int frames) {
    inputFrames_ += frames;
    // An upper bound that includes what the context already holds, so one `swr_convert` call can
    // deliver all the output that is ready.
    const int capacity = ffmpeg::functions().swr_get_out_samples(swr_.get(), frames);
    if (capacity <= 0) {
        return takeOutput(0, planes == nullptr);
    }
    output_ = std::make_unique<ScheduledBuffer>();
    output_->left.resize(static_cast<std::size_t>(capacity));
    output_->right.resize(static_cast<std::size_t>(capacity));
    std::uint8_t* out[] = {reinterpret_cast<std::uint8_t*>(output_->left.data()),
                           reinterpret_cast<std::uint8_t*>(output_->right.data())};
    const int produced = ffmpeg::functions().swr_convert(
        swr_.get(), out, capacity,
        const_cast<const std::uint8_t**>(reinterpret_cast<const std::uint8_t* const*>(planes)), frames);
    return takeOutput(produced, planes == nullptr);
}

// `input` must have the format last given to `prepare`, as the context reads one plane for each
// channel it was set up with.
std::unique_ptr<ScheduledBuffer> DeckResampler::convert(const PCMBuffer& input) {
    const auto frames = static_cast<int>(input.frameLength());
    if (swr_) {
        std::vector<const float*> planes(static_cast<std::size_t>(input.channels()));
        for (int channel = 0; channel < input.channels(); ++channel) {
            planes[static_cast<std::size_t>(channel)] = input.channel(channel);
        }
        return convertWithSwr(planes.data(), frames);
    }
    output_ = std::make_unique<ScheduledBuffer>();
    const float* left = input.channel(0);
    const float* right = input.channels() > 1 ? input.channel(1) : left;
    output_->left.assign(left, left + frames);
    output_->right.assign(right, right + frames);
    inputFrames_ += frames;
    // At equal rates each output frame stands for one track frame, so `trackFrames` equals
    // `frames`; an empty input yields null.
    return takeOutput(frames, false);
}

std::unique_ptr<ScheduledBuffer> DeckResampler::drain() {
    // The copying path holds nothing back, so there is nothing to drain.
    if (!swr_) {
        return nullptr;
    }
    return convertWithSwr(nullptr, 0);
}

} // namespace lyrelle
