#pragma once

#include "Audio/ByteSource.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace lyrelle {

// The FLAC stream header (STREAMINFO and SEEKTABLE) of a byte source, and the byte offset of a frame
// at or before a target sample: from the seek table when a point is close enough, otherwise by
// estimating the position from the average bit rate and scanning there for a confirmed frame header.
// Lets the engine start a partly received stream near a seek target instead of reading up to it.
//
// A value; parse and locate read the source on the calling thread and let its errors through.
struct FLACIndex {
    struct SeekPoint {
        std::int64_t sample = 0; // first sample of the target frame
        std::int64_t offset = 0; // byte offset of that frame, counted from audioStart
        friend bool operator==(const SeekPoint&, const SeekPoint&) = default;
    };
    struct Location {
        std::int64_t byteOffset = 0; // offset of a frame in the file
        std::int64_t sample = 0;     // that frame's first sample
        friend bool operator==(const Location&, const Location&) = default;
    };
    // What a valid frame header says.
    struct FrameHeader {
        std::int64_t sample = 0;
        int blockSize = 0;
        friend bool operator==(const FrameHeader&, const FrameHeader&) = default;
    };

    std::int64_t audioStart = 0; // first byte after the last metadata block
    int sampleRate = 0;
    int channels = 0;
    int bitsPerSample = 0;
    int minBlock = 0;
    int maxBlock = 0;
    std::int64_t totalSamples = 0; // 0 when unknown
    // Sorted by sample; placeholders and points that lie outside the file are left out.
    std::vector<SeekPoint> seekPoints;

    // The index, or nothing when the source is not a FLAC stream with a usable header.
    static std::optional<FLACIndex> parse(ByteSource& source);
    // A frame starting at or before target, falling back to the best seek point (or the audio start)
    // when no frame can be confirmed. Reads at most 6 windows of 128 KiB.
    Location locate(std::int64_t target, ByteSource& source) const;
    // The frame header starting at bytes[position], when it is valid for this stream (sync code,
    // field codes, channel assignment, coded number, CRC-8 and block size) and lies within count.
    std::optional<FrameHeader> frameHeaderAt(const std::uint8_t* bytes, std::size_t count,
                                             std::size_t position) const;

    friend bool operator==(const FLACIndex&, const FLACIndex&) = default;
};

} // namespace lyrelle
