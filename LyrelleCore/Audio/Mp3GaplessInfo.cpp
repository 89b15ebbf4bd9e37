#include "Audio/Mp3GaplessInfo.hpp"

#include <array>
#include <cstring>

namespace lyrelle {
namespace {

constexpr int maxId3Tags = 8;

std::uint32_t bigEndian32(const std::uint8_t* bytes) {
    return std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 | std::uint32_t(bytes[2]) << 8 |
           bytes[3];
}

} // namespace

std::optional<Mp3GaplessInfo> Mp3GaplessInfo::read(ByteSource& source) {
    std::int64_t position = 0;
    std::array<std::uint8_t, 10> id3{};
    for (int tag = 0; tag < maxId3Tags; ++tag) {
        if (source.read(position, id3.data(), 10) < 10 || std::memcmp(id3.data(), "ID3", 3) != 0) {
            break;
        }
        const std::int64_t size = std::int64_t(id3[6] & 0x7F) << 21 | (id3[7] & 0x7F) << 14 |
                                  (id3[8] & 0x7F) << 7 | (id3[9] & 0x7F);
        const bool hasFooter = (id3[5] & 0x10) != 0;
        position += 10 + size + (hasFooter ? 10 : 0);
    }

    // Header, side information (at most 32 bytes), then the tag: "Xing"/"Info" and flags (8 bytes), up
    // to 112 bytes of optional fields, and the 24 bytes of the LAME extension up to delay and padding.
    std::array<std::uint8_t, 4 + 32 + 8 + 112 + 24> frame{};
    if (source.read(position, frame.data(), std::int64_t(frame.size())) < std::int64_t(frame.size())) {
        return std::nullopt;
    }
    const bool sync = frame[0] == 0xFF && (frame[1] & 0xE0) == 0xE0;
    const int version = (frame[1] >> 3) & 3; // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    const int layer = (frame[1] >> 1) & 3;   // 1: layer III
    if (!sync || version == 1 || layer != 1) {
        return std::nullopt;
    }
    const bool mono = (frame[3] >> 6) == 3;
    const std::size_t sideInfo = version == 3 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    const std::uint8_t* tag = frame.data() + 4 + sideInfo;
    if (std::memcmp(tag, "Xing", 4) != 0 && std::memcmp(tag, "Info", 4) != 0) {
        return std::nullopt;
    }
    const std::uint32_t flags = bigEndian32(tag + 4);
    std::size_t offset = 8;
    offset += (flags & 1) ? 4 : 0;   // frame count
    offset += (flags & 2) ? 4 : 0;   // byte count
    offset += (flags & 4) ? 100 : 0; // table of contents
    offset += (flags & 8) ? 4 : 0;   // quality
    const std::uint8_t* lame = tag + offset;
    if (std::memcmp(lame, "LAME", 4) != 0 && std::memcmp(lame, "Lavf", 4) != 0 &&
        std::memcmp(lame, "Lavc", 4) != 0) {
        return std::nullopt;
    }
    return Mp3GaplessInfo{lame[21] << 4 | lame[22] >> 4, (lame[22] & 0x0F) << 8 | lame[23]};
}

} // namespace lyrelle
