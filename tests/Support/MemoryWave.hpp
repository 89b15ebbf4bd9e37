#pragma once

#include "Audio/ByteSource.hpp"

#include <cstdint>
#include <functional>
#include <memory>

namespace lyrelle::test {

// A 16-bit stereo WAV file held in memory; `levels(frame)` gives each frame's left and right level
// in -1 ... 1.
struct StereoLevels {
    double left;
    double right;
};
std::shared_ptr<ByteSource> memoryWave(std::uint32_t rate, std::uint32_t frames,
                                       const std::function<StereoLevels(std::uint32_t frame)>& levels);

} // namespace lyrelle::test
