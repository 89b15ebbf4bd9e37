#pragma once

#include <cstdint>

namespace lyrelle {

// What an output pulls its sound from (the audio graph): the output asks for each period's frames on
// its own real-time thread.
class RenderSource {
public:
    virtual ~RenderSource() = default;

    // Writes `frames` frames of stereo output, every sample finite. Runs on the output's real-time
    // thread: it allocates nothing, takes no lock another thread holds for long and never logs.
    virtual void render(float* left, float* right, std::uint32_t frames) noexcept = 0;
};

} // namespace lyrelle
