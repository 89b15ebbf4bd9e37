#pragma once

#include "Audio/ByteSource.hpp"

#include <cstdint>
#include <optional>

namespace lyrelle {

// The encoder delay and padding that an MP3 encoder records in the LAME extension of the first
// frame's Xing/Info tag. libavformat trims both while decoding but reports the stream's length with
// the padding included, so the decoder subtracts it itself.
struct Mp3GaplessInfo {
    int delay = 0;
    int padding = 0;

    // Reads the tag after any ID3v2 tags at the start of source; nothing when there is no such tag.
    // Errors of the source pass through.
    static std::optional<Mp3GaplessInfo> read(ByteSource& source);
};

} // namespace lyrelle
