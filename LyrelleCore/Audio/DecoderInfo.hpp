#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace lyrelle {

// The facts of an opened audio file, as the player views show them.
struct DecoderInfo {
    double sampleRate = 0;
    int channels = 0;
    // Bits of the source audio: 16, 20, 24 or 32 for FLAC and ALAC, the bits per sample of linear PCM,
    // absent for every other format.
    std::optional<int> bitDepth;
    std::int64_t lengthFrames = 0;
    // The data format as text: "flac", "alac", "lpcm", "aac", ".mp3", ...
    std::string formatID;

    double duration() const { return sampleRate > 0 ? double(lengthFrames) / sampleRate : 0; }

    friend bool operator==(const DecoderInfo&, const DecoderInfo&) = default;
};

} // namespace lyrelle
