#include "Audio/DSDLength.hpp"

#include <array>
#include <cstring>

namespace lyrelle {
namespace {

// A DSDIFF file holds a handful of chunks before its sound data; more means a damaged file.
constexpr int mostChunks = 64;

std::uint64_t littleEndian(const std::uint8_t* bytes, int size) {
    std::uint64_t value = 0;
    for (int i = size - 1; i >= 0; --i) {
        value = value << 8 | bytes[i];
    }
    return value;
}

std::uint64_t bigEndian(const std::uint8_t* bytes, int size) {
    std::uint64_t value = 0;
    for (int i = 0; i < size; ++i) {
        value = value << 8 | bytes[i];
    }
    return value;
}

// The "DSD " header chunk (28 bytes), then the "fmt " chunk, whose sample count per channel stands
// at its byte 36.
std::optional<std::int64_t> dsfLength(ByteSource& source) {
    std::array<std::uint8_t, 80> header{};
    if (source.read(0, header.data(), std::int64_t(header.size())) < std::int64_t(header.size()) ||
        std::memcmp(header.data() + 28, "fmt ", 4) != 0) {
        return std::nullopt;
    }
    return std::int64_t(littleEndian(header.data() + 64, 8) / 8);
}

// The "FRM8" form's chunks, each an identifier, a 64-bit size and the data with a pad byte when the
// size is odd, up to the one of the sound data.
std::optional<std::int64_t> dffLength(ByteSource& source, int channels) {
    std::int64_t position = 16;
    for (int i = 0; i < mostChunks; ++i) {
        std::array<std::uint8_t, 12> chunk{};
        if (source.read(position, chunk.data(), std::int64_t(chunk.size())) < std::int64_t(chunk.size())) {
            return std::nullopt;
        }
        const std::uint64_t size = bigEndian(chunk.data() + 4, 8);
        if (size > std::uint64_t(source.length())) {
            return std::nullopt;
        }
        if (std::memcmp(chunk.data(), "DSD ", 4) == 0) {
            return std::int64_t(size / std::uint64_t(channels));
        }
        position += 12 + std::int64_t(size) + std::int64_t(size % 2);
    }
    return std::nullopt;
}

} // namespace

std::optional<std::int64_t> dsdLengthFrames(ByteSource& source, int channels) {
    std::array<std::uint8_t, 16> start{};
    if (channels <= 0 ||
        source.read(0, start.data(), std::int64_t(start.size())) < std::int64_t(start.size())) {
        return std::nullopt;
    }
    if (std::memcmp(start.data(), "DSD ", 4) == 0) {
        return dsfLength(source);
    }
    if (std::memcmp(start.data(), "FRM8", 4) == 0 && std::memcmp(start.data() + 12, "DSD ", 4) == 0) {
        return dffLength(source, channels);
    }
    return std::nullopt;
}

} // namespace lyrelle
