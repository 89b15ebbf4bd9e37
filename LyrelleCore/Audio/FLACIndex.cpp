/*
 * Turns the metadata of a FLAC stream into values that map a target sample to a byte offset where
 * decoding can begin. parse has to run first: audioStart, totalSamples and the sorted seekPoints
 * steer locate, while channels, minBlock and maxBlock let frameHeaderAt turn down headers that do
 * not fit the stream. locate takes a fallback from the seek points, then scans compressed bytes
 * for something nearer. Audio data can imitate a frame header, so a hit counts only when the frame
 * that should follow it is found too.
 */
#include "Audio/FLACIndex.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <limits>

namespace lyrelle {
namespace {

// The block length field has 24 bits and could ask for almost 16 MiB. A longer table is skipped,
// which leaves locate to its estimate.
constexpr std::int64_t maxSeekTableBytes = 1024 * std::int64_t(1024);
constexpr std::int64_t windowBytes = 131072;
// Twice windowBytes, so 128 KiB stay unread between one window and the next one back.
constexpr std::int64_t windowStep = 262144;
constexpr std::int64_t estimateBackoff = 98304;
constexpr std::int64_t confirmDistance = 98304;
constexpr std::int64_t tailMargin = 4096;
constexpr int maxWindows = 6;
// The longest frame header: 4 fixed bytes, 7 for the coded number, 2 for the block size, 2 for the
// sample rate and 1 for the CRC.
constexpr std::size_t minHeaderBytes = 16;

// The result is cut to what the source delivered, so callers must check its size before indexing.
std::vector<std::uint8_t> readAt(ByteSource& source, std::int64_t offset, std::int64_t count) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::max<std::int64_t>(count, 0)));
    const std::int64_t got = source.read(offset, bytes.data(), count);
    bytes.resize(static_cast<std::size_t>(std::clamp<std::int64_t>(got, 0, count)));
    return bytes;
}

std::uint64_t bigEndian(const std::uint8_t* bytes, int count) {
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i) {
        value = value << 8 | bytes[i];
    }
    return value;
}

// CRC-8 of the FLAC frame header: polynomial 0x07, initial value 0, not reflected.
std::uint8_t crc8(const std::uint8_t* bytes, std::size_t count) {
    // Built on first use; each entry is the CRC of that single byte. Entry 1 is shifted up to 0x80
    // in seven steps, and the eighth drops that bit and leaves 0x07.
    static const auto table = [] {
        std::array<std::uint8_t, 256> entries{};
        for (int i = 0; i < 256; ++i) {
            std::uint8_t crc = std::uint8_t(i);
            for (int bit = 0; bit < 8; ++bit) {
                crc = std::uint8_t((crc & 0x80) ? (crc << 1) ^ 0x07 : crc << 1);
            }
            entries[std::size_t(i)] = crc;
        }
        return entries;
    }();
    std::uint8_t crc = 0;
    for (std::size_t i = 0; i < count; ++i) {
        crc = table[crc ^ bytes[i]];
    }
    return crc;
}

// Accepts FF F8 and FF F9, as the lowest bit only tells fixed from variable block sizes. Reads two
// bytes, so position + 1 must be in range.
bool isSync(const std::uint8_t* bytes, std::size_t position) {
    return bytes[position] == 0xFF && (bytes[position + 1] & 0xFE) == 0xF8;
}

} // namespace

std::optional<FLACIndex> FLACIndex::parse(ByteSource& source) {
    auto head = readAt(source, 0, 10);
    std::int64_t pos = 4;
    if (head.size() == 10 && std::memcmp(head.data(), "ID3", 3) == 0) {
        // Four bytes of 7 bits each: 00 00 02 01 means 2 * 128 + 1 = 257. The size leaves out the
        // tag's own 10-byte header, hence the + 10 below, and + 14 once the 4-byte marker is
        // passed too.
        const std::int64_t size = std::int64_t(head[6] & 0x7F) << 21 | (head[7] & 0x7F) << 14 |
                                  (head[8] & 0x7F) << 7 | (head[9] & 0x7F);
        head = readAt(source, size + 10, 4);
        pos = size + 14;
    }
    if (head.size() < 4 || std::memcmp(head.data(), "fLaC", 4) != 0) {
        return std::nullopt;
    }

    FLACIndex index;
    struct RawPoint {
        std::uint64_t sample;
        std::uint64_t offset;
    };
    // Kept raw until the loop ends, because checking a point needs the final audioStart and
    // totalSamples.
    std::vector<RawPoint> points;
    for (;;) {
        const auto header = readAt(source, pos, 4);
        if (header.size() < 4) {
            return std::nullopt;
        }
        const int type = header[0] & 0x7F;
        const bool last = (header[0] & 0x80) != 0;
        const auto length = std::int64_t(bigEndian(header.data() + 1, 3));
        const std::int64_t data = pos + 4;
        if (type == 0 && length >= 34) {
            const auto info = readAt(source, data, 34);
            if (info.size() < 34) {
                return std::nullopt;
            }
            index.minBlock = int(bigEndian(info.data(), 2));
            index.maxBlock = int(bigEndian(info.data() + 2, 2));
            // 20 bits over three bytes: 0A C4 4x gives 0xAC44, which is 44100. The channel count
            // and sample size that follow are stored minus one.
            index.sampleRate = int(info[10]) << 12 | int(info[11]) << 4 | info[12] >> 4;
            index.channels = ((info[12] >> 1) & 7) + 1;
            index.bitsPerSample = ((info[12] & 1) << 4 | info[13] >> 4) + 1;
            index.totalSamples =
                std::int64_t(info[13] & 0x0F) << 32 | std::int64_t(bigEndian(info.data() + 14, 4));
        } else if (type == 3 && length <= maxSeekTableBytes) {
            const auto table = readAt(source, data, length);
            // A point takes 18 bytes: sample, offset and a 2-byte frame length that is not used
            // here. An incomplete point at the end is dropped.
            for (std::size_t point = 0; point + 18 <= table.size(); point += 18) {
                const std::uint64_t sample = bigEndian(table.data() + point, 8);
                if (sample != std::numeric_limits<std::uint64_t>::max()) { // a placeholder point
                    points.push_back({sample, bigEndian(table.data() + point + 8, 8)});
                }
            }
        }
        pos = data + length;
        if (last) {
            break;
        }
        if (pos >= source.length()) {
            return std::nullopt;
        }
    }
    // Still 0 when no STREAMINFO block was met, so this also refuses streams without one.
    if (index.sampleRate <= 0) {
        return std::nullopt;
    }
    index.audioStart = pos;

    // Offsets and sample numbers come from the file: a point outside the audio (or one whose value
    // does not fit a signed 64-bit number) would send a slice past the end of the source.
    const std::int64_t audioBytes = source.length() - index.audioStart;
    const auto signedMax = std::uint64_t(std::numeric_limits<std::int64_t>::max());
    for (const auto& point : points) {
        // The comparison with signedMax comes first, so the cast cannot turn a huge value negative
        // and let it pass.
        const bool sampleInside =
            point.sample <= signedMax &&
            (index.totalSamples <= 0 || std::int64_t(point.sample) < index.totalSamples);
        const bool offsetInside = point.offset <= signedMax && std::int64_t(point.offset) < audioBytes;
        if (sampleInside && offsetInside) {
            index.seekPoints.push_back({std::int64_t(point.sample), std::int64_t(point.offset)});
        }
    }
    // locate runs a binary search on this order. Points with equal samples stay in file order, and
    // locate takes the last of them.
    std::stable_sort(index.seekPoints.begin(), index.seekPoints.end(),
                     [](const SeekPoint& a, const SeekPoint& b) { return a.sample < b.sample; });
    return index;
}

FLACIndex::Location FLACIndex::locate(std::int64_t target, ByteSource& source) const {
    const std::int64_t length = source.length();
    if (target <= 0 || totalSamples <= 0 || audioStart >= length) {
        return {audioStart, 0};
    }
    // The last seek point at or before the target.
    Location seek{audioStart, 0};
    const auto after =
        std::upper_bound(seekPoints.begin(), seekPoints.end(), target,
                         [](std::int64_t value, const SeekPoint& point) { return value < point.sample; });
    if (after != seekPoints.begin()) {
        seek = {audioStart + std::prev(after)->offset, std::prev(after)->sample};
    }
    // Within five seconds of audio (220500 samples at 44.1 kHz) the seek point is near enough, and
    // no scan is made.
    if (std::int64_t(sampleRate) * 5 >= target - seek.sample) {
        return seek;
    }

    // Clamped before the conversion: a target beyond totalSamples must not make an out-of-range double.
    const double estimate =
        std::clamp(double(target) * double(length - audioStart) / double(totalSamples), 0.0, double(length));
    // Starting 96 KiB early leaves 32 KiB of the window after the estimate. Halfway through
    // 40,000,000 audio bytes, the window opens 19,901,696 bytes after audioStart.
    std::int64_t pos = audioStart + std::int64_t(estimate) - estimateBackoff;
    for (int attempt = 0; attempt < maxWindows; ++attempt, pos -= windowStep) {
        pos = std::min(pos, length - tailMargin);
        // From here back a window would begin no later than the fallback itself, so the search
        // ends.
        if (pos <= seek.byteOffset) {
            return seek;
        }
        const auto window = readAt(source, pos, std::min(length - pos, windowBytes));
        if (window.size() < minHeaderBytes) {
            continue;
        }
        const std::uint8_t* bytes = window.data();
        // The last position with 16 bytes left in the window; the size check above keeps this
        // subtraction from wrapping.
        const std::size_t last = window.size() - minHeaderBytes;
        for (std::size_t k = 0; k <= last; ++k) {
            const auto* found = static_cast<const std::uint8_t*>(std::memchr(bytes + k, 0xFF, last - k + 1));
            if (!found) {
                break;
            }
            k = std::size_t(found - bytes);
            if (!isSync(bytes, k)) {
                continue;
            }
            const auto header = frameHeaderAt(bytes, window.size(), k);
            if (!header) {
                continue;
            }
            // Leaves only the scan of this window; the outer loop goes on with an earlier one.
            if (header->sample > target) {
                break; // this window starts after the target
            }
            if (header->sample <= seek.sample) {
                continue; // the seek point is at least as good
            }
            // A frame at sample 409600 with 4096 samples is accepted only if a valid header for
            // sample 413696 turns up within confirmDistance. The first confirmed frame in the
            // window wins, even if a later one is closer to the target.
            const std::int64_t successor = header->sample + header->blockSize;
            const std::size_t end = std::min<std::size_t>(k + std::size_t(confirmDistance), last);
            for (std::size_t j = k + minHeaderBytes; j <= end; ++j) {
                if (isSync(bytes, j)) {
                    const auto next = frameHeaderAt(bytes, window.size(), j);
                    if (next && next->sample == successor) {
                        return {pos + std::int64_t(k), header->sample};
                    }
                }
            }
        }
    }
    return seek;
}

std::optional<FLACIndex::FrameHeader> FLACIndex::frameHeaderAt(const std::uint8_t* bytes, std::size_t count,
                                                               std::size_t position) const {
    if (position + minHeaderBytes > count) {
        return std::nullopt;
    }
    const std::uint8_t* h = bytes + position;
    if (h[0] != 0xFF || (h[1] & 0xFE) != 0xF8) {
        return std::nullopt;
    }
    const bool variableBlockSize = (h[1] & 1) != 0;
    const int blockSizeCode = h[2] >> 4;
    const int sampleRateCode = h[2] & 0x0F;
    if (blockSizeCode == 0 || sampleRateCode == 15) {
        return std::nullopt;
    }
    if (h[3] >= 0xB0 || ((h[3] >> 1) & 3) == 3 || (h[3] & 1) != 0) {
        return std::nullopt;
    }
    const int assignment = h[3] >> 4;
    // Codes 0 to 7 hold the channel count minus one; 8 to 10 are the joint stereo modes, which
    // exist only for two channels.
    if (assignment >= 8 ? channels != 2 : assignment + 1 != channels) {
        return std::nullopt;
    }

    // The frame or sample number, coded like UTF-8.
    std::size_t at = 4;
    const std::uint8_t first = h[at++];
    int continuation = 0;
    std::uint64_t number = 0;
    if (first < 0x80) {
        number = first;
    } else if ((first & 0xE0) == 0xC0) {
        number = first & 0x1F, continuation = 1;
    } else if ((first & 0xF0) == 0xE0) {
        number = first & 0x0F, continuation = 2;
    } else if ((first & 0xF8) == 0xF0) {
        number = first & 0x07, continuation = 3;
    } else if ((first & 0xFC) == 0xF8) {
        number = first & 0x03, continuation = 4;
    } else if ((first & 0xFE) == 0xFC) {
        number = first & 0x01, continuation = 5;
    } else if (first == 0xFE) {
        continuation = 6;
    } else {
        return std::nullopt;
    }
    // Each following byte must look like 10xxxxxx and adds 6 bits: C2 80 gives 2 * 64 + 0 = 128.
    for (int i = 0; i < continuation; ++i) {
        if (position + at >= count || (h[at] & 0xC0) != 0x80) {
            return std::nullopt;
        }
        number = number << 6 | (h[at++] & 0x3F);
    }

    int blockSize = 0;
    if (blockSizeCode == 1) {
        blockSize = 192;
    } else if (blockSizeCode <= 5) {
        // Codes 2 to 5 give 576, 1152, 2304 and 4608.
        blockSize = 576 << (blockSizeCode - 2);
    } else if (blockSizeCode == 6) {
        if (position + at >= count) {
            return std::nullopt;
        }
        blockSize = h[at++] + 1;
    } else if (blockSizeCode == 7) {
        if (position + at + 1 >= count) {
            return std::nullopt;
        }
        blockSize = int(bigEndian(h + at, 2)) + 1;
        at += 2;
    } else {
        blockSize = 256 << (blockSizeCode - 8);
    }
    // The explicit sample rate is not compared with the stream's, but its bytes must be stepped
    // over to reach the CRC.
    at += sampleRateCode == 12 ? 1 : (sampleRateCode == 13 || sampleRateCode == 14) ? 2 : 0;

    if (position + at >= count || crc8(h, at) != h[at]) {
        return std::nullopt;
    }
    if (maxBlock > 0 && blockSize > maxBlock) {
        return std::nullopt;
    }
    // With fixed blocks the coded number counts frames. It is multiplied by the stream's block
    // size, not the frame's own, because the last frame may be shorter: frame 100 with 1000
    // samples in a 4096 stream starts at 409600, not 100000.
    const std::int64_t sample = variableBlockSize
                                    ? std::int64_t(number)
                                    : std::int64_t(number) * (minBlock > 0 ? minBlock : blockSize);
    return FrameHeader{sample, blockSize};
}

} // namespace lyrelle
