#pragma once

#include <cstdint>
#include <vector>

namespace lyrelle {

// Stereo audio at the graph's rate, handed from a deck's decode thread to the real-time thread and
// back. It is allocated and freed off the real-time thread; between scheduling and its completion
// only the real-time thread touches it.
struct ScheduledBuffer {
    enum class Completion : std::uint8_t {
        consumed, // every frame was rendered
        flushed,  // dropped by a stop before it was rendered to the end
        ended,    // the end-of-data marker was reached: everything scheduled before it was rendered
    };

    std::vector<float> left;
    std::vector<float> right;
    std::uint32_t frames = 0;
    // Frames of the track these graph-rate frames stand for (they differ when the track was resampled).
    std::int64_t trackFrames = 0;
    // The player epoch it was scheduled for; buffers of an older epoch are flushed unheard.
    std::uint64_t epoch = 0;
    bool endOfData = false;
    Completion completion = Completion::consumed;
};

} // namespace lyrelle
