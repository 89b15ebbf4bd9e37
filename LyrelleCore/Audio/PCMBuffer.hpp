#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lyrelle {

// The form in which the decoder delivers audio: 32-bit float, one buffer per channel, at the file's
// own rate and channel count.
struct PCMFormat {
    // The widest audio the player takes. Buffers are sized from a file's rate and channel count, so a
    // header claiming more (a WAV saying 2,147,483,647 Hz) is refused before anything is allocated.
    // One-bit audio decodes at up to 2,822,400 Hz (DSD512); all channels together stay within
    // 768 kHz times 64 channels.
    static constexpr double lowestRate = 1000;
    static constexpr double highestRate = 2822400;
    static constexpr int mostChannels = 64;
    static constexpr double mostSamplesPerSecond = 768000.0 * mostChannels;

    double sampleRate = 0;
    int channels = 0;

    bool isSupported() const {
        return sampleRate >= lowestRate && sampleRate <= highestRate && channels >= 1 &&
               channels <= mostChannels && sampleRate * channels <= mostSamplesPerSecond;
    }
    friend bool operator==(const PCMFormat&, const PCMFormat&) = default;
};

// Non-interleaved float frames with a fixed capacity and a frame length that says how many are valid.
class PCMBuffer {
public:
    PCMBuffer(PCMFormat format, std::int64_t capacity)
        : format_(format), capacity_(capacity),
          samples_(static_cast<std::size_t>(capacity) * static_cast<std::size_t>(format.channels)) {}

    const PCMFormat& format() const { return format_; }
    int channels() const { return format_.channels; }
    std::int64_t capacity() const { return capacity_; }
    std::int64_t frameLength() const { return frameLength_; }
    void setFrameLength(std::int64_t frames) { frameLength_ = frames; }

    float* channel(int index) { return samples_.data() + offset(index); }
    const float* channel(int index) const { return samples_.data() + offset(index); }

private:
    std::size_t offset(int index) const {
        return static_cast<std::size_t>(index) * static_cast<std::size_t>(capacity_);
    }

    PCMFormat format_;
    std::int64_t capacity_;
    std::int64_t frameLength_ = 0;
    std::vector<float> samples_;
};

} // namespace lyrelle
