/*
 * Tests the FLAC index against headers and streams built byte by byte, then against real encodes.
 * The helpers write metadata blocks and frame headers with valid checksums, so a test can spoil
 * one detail at a time. Parsing comes first and yields the stream facts and seek points; locating
 * then turns a target sample into the byte offset and first sample of a frame at or before it.
 * Probe sources count reads, which lets the tests bound the cost of a search, and FFmpeg's demuxer
 * supplies the true frame positions for the encoded fixtures.
 */
#include "Audio/FLACIndex.hpp"
#include "Audio/LocalFileSource.hpp"
#include "Support/AudioFixtures.hpp"
#include "Support/TestByteSources.hpp"

extern "C" {
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>
#include <map>
#include <random>
#include <set>

namespace lyrelle {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Emits the lowest given number of bytes, highest first: 4096 in two bytes becomes 0x10, 0x00.
// Higher bits of the value are dropped.
void appendBigEndian(Bytes& out, std::uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) {
        out.push_back(std::uint8_t(value >> (8 * i)));
    }
}

// Builds the 34-byte STREAMINFO body: 2 + 2 + 6 + 8 + 16 bytes. The sizes matter, since the tests
// compute audioStart from them.
Bytes streamInfo(int minBlock, int maxBlock, int rate, int channels, int bits, std::uint64_t total) {
    Bytes info;
    appendBigEndian(info, std::uint64_t(minBlock), 2);
    appendBigEndian(info, std::uint64_t(maxBlock), 2);
    appendBigEndian(info, 0, 6); // frame sizes
    // Packs 20 bits of rate, 3 of channels, 5 of sample depth and 36 of total samples into 64
    // bits. Channels and depth are stored minus one, so stereo is written as 1 and 16 bits as 15.
    const std::uint64_t packed = std::uint64_t(rate) << 44 | std::uint64_t(channels - 1) << 41 |
                                 std::uint64_t(bits - 1) << 36 | (total & 0xFFFFFFFFFull);
    appendBigEndian(info, packed, 8);
    info.insert(info.end(), 16, 0); // MD5
    return info;
}

// Each point takes 18 bytes: sample number, byte offset counted from the first audio frame, and
// the frame's sample count, here fixed at 4096. Points are written in the order given, which lets
// a test pass them unsorted.
Bytes seekTable(const std::vector<std::pair<std::uint64_t, std::uint64_t>>& points) {
    Bytes table;
    for (const auto& [sample, offset] : points) {
        appendBigEndian(table, sample, 8);
        appendBigEndian(table, offset, 8);
        appendBigEndian(table, 4096, 2);
    }
    return table;
}

struct Block {
    int type;
    Bytes data;
    // When set, this goes into the block header in place of the real data size, so a block can
    // claim more bytes than follow it.
    std::optional<std::uint32_t> declaredLength = std::nullopt;
};

Bytes flacHeader(const std::vector<Block>& blocks) {
    Bytes out{'f', 'L', 'a', 'C'};
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const bool last = i + 1 == blocks.size();
        // The top bit marks the last metadata block, and the low seven bits hold the type. A
        // reader depends on that bit to know where the audio begins.
        out.push_back(std::uint8_t(blocks[i].type | (last ? 0x80 : 0)));
        appendBigEndian(out, blocks[i].declaredLength.value_or(std::uint32_t(blocks[i].data.size())), 3);
        out.insert(out.end(), blocks[i].data.begin(), blocks[i].data.end());
    }
    return out;
}

// The source lives only for this call, so the returned index is used after it is gone.
std::optional<FLACIndex> parseBytes(Bytes bytes) {
    test::MemorySource source(std::move(bytes));
    return FLACIndex::parse(source);
}

// Bitwise CRC-8 (polynomial 0x07), independent of the table the index uses.
std::uint8_t crc8(const Bytes& bytes) {
    std::uint8_t crc = 0;
    for (const auto byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) {
            crc = std::uint8_t((crc & 0x80) ? (crc << 1) ^ 0x07 : crc << 1);
        }
    }
    return crc;
}

// Codes a frame or sample number the way FLAC does, in the UTF-8 pattern extended to seven bytes.
// For example, 1000 becomes 0xCF, 0xA8: the lead byte carries 1000 >> 6 = 15 and the next one the
// remaining 40.
Bytes codedNumber(std::uint64_t value) {
    if (value < 0x80) {
        return {std::uint8_t(value)};
    }
    int continuation = 1;
    // With n continuation bytes there are 6n bits in them and 6 - n in the lead byte: 11 bits for
    // one, 16 for two, up to 36 for six. The loop takes the smallest n that fits.
    while (continuation < 6 && value >= (std::uint64_t(1) << (6 * continuation + 6 - continuation))) {
        ++continuation;
    }
    // The shifted mask sets n + 1 leading ones, and the cast keeps only its low byte: for n = 1,
    // 0x3FC0 becomes 0xC0.
    Bytes out{std::uint8_t((0xFF00 >> (continuation + 1)) | (value >> (6 * continuation)))};
    for (int i = continuation - 1; i >= 0; --i) {
        out.push_back(std::uint8_t(0x80 | ((value >> (6 * i)) & 0x3F)));
    }
    return out;
}

struct FrameFields {
    bool variable = false;
    int blockSizeCode = 0xC;  // 4096
    int sampleRateCode = 0x9; // 44.1 kHz
    int assignment = 1;       // two independent channels
    // A frame number in a fixed-block header, a sample number in a variable-block one.
    std::uint64_t number = 0;
    // Raw bytes placed after the coded number, needed when the matching code says that the value
    // is stored there. The caller has to keep code and bytes consistent.
    Bytes blockSizeExtra = {};
    Bytes sampleRateExtra = {};
};

// A frame header with its CRC-8, padded with zero bytes to 16.
Bytes frameHeader(const FrameFields& fields, bool breakCRC = false) {
    Bytes header{0xFF, std::uint8_t(fields.variable ? 0xF9 : 0xF8),
                 std::uint8_t(fields.blockSizeCode << 4 | fields.sampleRateCode),
                 std::uint8_t(fields.assignment << 4 | 0x08)};
    const auto number = codedNumber(fields.number);
    header.insert(header.end(), number.begin(), number.end());
    header.insert(header.end(), fields.blockSizeExtra.begin(), fields.blockSizeExtra.end());
    header.insert(header.end(), fields.sampleRateExtra.begin(), fields.sampleRateExtra.end());
    // The checksum covers all bytes before it, so it has to be added after the optional fields.
    // Flipping one bit spoils the CRC and leaves the rest of the header valid.
    header.push_back(std::uint8_t(crc8(header) ^ (breakCRC ? 0x01 : 0)));
    // frameHeaderAt refuses fewer than 16 bytes, so short headers need the padding. The max keeps
    // resize from ever cutting a header.
    header.resize(std::max<std::size_t>(header.size(), 16), 0);
    return header;
}

// An index filled in by hand, so the frame-header checks don't depend on parse. Its values agree
// with the defaults in FrameFields.
FLACIndex stereoIndex() {
    FLACIndex index;
    index.sampleRate = 44100;
    index.channels = 2;
    index.bitsPerSample = 16;
    index.minBlock = 4096;
    index.maxBlock = 4096;
    return index;
}

TEST(FLACIndex, ParsesHeaders) {
    const auto info = streamInfo(4096, 4096, 44100, 2, 16, 441000);

    const auto plain = parseBytes(flacHeader({{0, info}}));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->audioStart, 4 + 4 + 34);
    EXPECT_EQ(plain->sampleRate, 44100);
    EXPECT_EQ(plain->channels, 2);
    EXPECT_EQ(plain->bitsPerSample, 16);
    EXPECT_EQ(plain->minBlock, 4096);
    EXPECT_EQ(plain->maxBlock, 4096);
    EXPECT_EQ(plain->totalSamples, 441000);

    // An ID3v2 tag of sync-safe size 1000: marker at 1010, first block header at 1014.
    Bytes tagged{'I', 'D', '3', 4, 0, 0, 0, 0, 0x07, 0x68};
    // The size bytes 0x07 and 0x68 carry seven bits each: 7 * 128 + 104 = 1000. The tag's own
    // 10-byte header is not included in that, hence 1010.
    tagged.resize(1010, 0);
    const auto header = flacHeader({{0, info}});
    tagged.insert(tagged.end(), header.begin(), header.end());
    const auto withTag = parseBytes(tagged);
    ASSERT_TRUE(withTag);
    EXPECT_EQ(withTag->audioStart, 1014 + 4 + 34);

    // STREAMINFO, SEEKTABLE, a 40-byte PADDING: audio starts after the padding. Placeholders are
    // dropped, unsorted points come out sorted. The file must be long enough for the offsets.
    auto padded = flacHeader(
        {{0, info}, {3, seekTable({{88200, 5000}, {~0ull, 0}, {0, 0}, {44100, 2500}})}, {4, Bytes(40, 0)}});
    // Taken before the file grows, while the size is still that of the metadata alone.
    const auto audioStart = std::int64_t(padded.size());
    padded.resize(padded.size() + 10000, 0);
    const auto table = parseBytes(padded);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->audioStart, audioStart);
    EXPECT_EQ(table->seekPoints, (std::vector<FLACIndex::SeekPoint>{{0, 0}, {44100, 2500}, {88200, 5000}}));
}

TEST(FLACIndex, RefusesUnusableHeaders) {
    const auto info = streamInfo(4096, 4096, 44100, 2, 16, 441000);
    const struct {
        const char* name;
        Bytes bytes;
    } rows[] = {
        {"no marker", Bytes{'f', 'L', 'a', 'X', 0x80, 0, 0, 34}},
        {"too short", Bytes{'f', 'L'}},
        {"short STREAMINFO", flacHeader({{0, Bytes(20, 1)}})},
        {"sample rate 0", flacHeader({{0, streamInfo(4096, 4096, 0, 2, 16, 441000)}})},
        {"STREAMINFO cut off",
         [&] {
             auto bytes = flacHeader({{0, info}});
             // Keeps the marker, the block header and only 22 of the 34 bytes that the block
             // declares.
             bytes.resize(30);
             return bytes;
         }()},
        {"chain runs past the end", flacHeader({{0, info}, {4, Bytes(10, 0), 1000}, {1, Bytes(4, 0)}})},
        {"no last block",
         [&] {
             auto bytes = flacHeader({{0, info}});
             // Byte 4 is the first block header, right after the marker. Without its last-block
             // bit the chain continues into the end of the data.
             bytes[4] &= 0x7F;
             return bytes;
         }()},
    };
    for (const auto& row : rows) {
        EXPECT_FALSE(parseBytes(row.bytes)) << row.name;
    }
}

// Offsets and samples come from the file: a point past the end, or near 2^63, must not reach a slice.
TEST(FLACIndex, DropsSeekPointsOutsideTheFile) {
    auto bytes = flacHeader({{0, streamInfo(4096, 4096, 44100, 2, 16, 441000)},
                             {3, seekTable({{0, 0},
                                            {44100, 0x7FFFFFFFFFFFFFF0ull},
                                            {88200, 0x8000000000000000ull},
                                            {132300, 1'000'000},
                                            {500000, 10},
                                            {0x8000000000000001ull, 20},
                                            {176400, 9000}})}});
    // Leaves 10000 bytes of audio, so offset 1'000'000 is outside and 9000 inside. Sample 500000
    // fails on the other count, being past the 441000 total, and the values from 2^63 up would
    // turn negative as signed numbers.
    bytes.resize(bytes.size() + 10000, 0);
    const auto index = parseBytes(bytes);
    ASSERT_TRUE(index);
    EXPECT_EQ(index->seekPoints, (std::vector<FLACIndex::SeekPoint>{{0, 0}, {176400, 9000}}));
}

TEST(FLACIndex, ValidatesFrameHeaders) {
    const auto index = stereoIndex();
    // Zero block limits describe a stream without a fixed block size. The rows using it expect a
    // fixed-strategy number to be multiplied by the header's own block size.
    auto variableIndex = index;
    variableIndex.minBlock = 0;
    variableIndex.maxBlock = 0;
    // Expected values are the first sample and the block size. Sizes stored after the number are
    // one less than the real size: 99 means 100, so frame 3 starts at 300, and 0x03E7 is 999, so
    // frame 2 of 1000 starts at 2000. Code 0xD stands for 8192 samples, above the index's maximum
    // of 4096.
    const struct {
        const char* name;
        FLACIndex index;
        Bytes bytes;
        std::optional<FLACIndex::FrameHeader> expected;
    } rows[] = {
        {"fixed: frame number times minBlock", index, frameHeader({.number = 100}), {{409600, 4096}}},
        {"fixed: large frame number", index, frameHeader({.number = 100000}), {{409600000, 4096}}},
        {"variable: the coded sample number",
         variableIndex,
         frameHeader({.variable = true, .number = 123456789}),
         {{123456789, 4096}}},
        {"CRC-8 mismatch", index, frameHeader({.number = 100}, true), std::nullopt},
        {"8-bit block size after the number",
         variableIndex,
         frameHeader({.blockSizeCode = 6, .number = 3, .blockSizeExtra = {99}}),
         {{300, 100}}},
        {"16-bit block size and 8-bit rate",
         variableIndex,
         frameHeader({.blockSizeCode = 7,
                      .sampleRateCode = 12,
                      .number = 2,
                      .blockSizeExtra = {0x03, 0xE7},
                      .sampleRateExtra = {44}}),
         {{2000, 1000}}},
        {"192-sample block", variableIndex, frameHeader({.blockSizeCode = 1, .number = 5}), {{960, 192}}},
        {"mid/side stereo", index, frameHeader({.assignment = 10, .number = 1}), {{4096, 4096}}},
        {"mono assignment on stereo", index, frameHeader({.assignment = 0, .number = 1}), std::nullopt},
        {"block above maxBlock", index, frameHeader({.blockSizeCode = 0xD, .number = 1}), std::nullopt},
        {"block-size code 0", index, frameHeader({.blockSizeCode = 0, .number = 1}), std::nullopt},
        {"sample-rate code 15", index, frameHeader({.sampleRateCode = 15, .number = 1}), std::nullopt},
        {"not a sync code", index,
         [] {
             auto bytes = frameHeader({.number = 1});
             // Unlike 0xF8, this value sets the reserved bit that follows the sync pattern and has
             // to be zero.
             bytes[1] = 0xFA;
             return bytes;
         }(),
         std::nullopt},
        {"bad continuation byte", index,
         [] {
             auto bytes = frameHeader({.number = 1000});
             // 1000 is coded in bytes 4 and 5. A continuation byte must start with the bits 10,
             // and 0x40 starts with 01.
             bytes[5] = 0x40;
             return bytes;
         }(),
         std::nullopt},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.index.frameHeaderAt(row.bytes.data(), row.bytes.size(), 0), row.expected) << row.name;
    }
    const auto header = frameHeader({.number = 100});
    EXPECT_FALSE(index.frameHeaderAt(header.data(), 15, 0)) << "fewer than 16 bytes";
}

// A synthetic stream: fixed blocks of 4096 samples, frame k at frameOffsets[k], zero bytes between.
struct SyntheticStream {
    Bytes bytes;
    std::int64_t audioStart = 0;
    // Positions from the start of the whole stream, metadata included, so they compare directly
    // with a located byteOffset.
    std::vector<std::int64_t> frameOffsets;
};

// Frame k begins at sample 4096 * k. Sizes must be at least 16, or the resize below would cut the
// header, and a frame with an extra needs room for it from byte 100 on, because the copy does not
// grow the frame.
SyntheticStream syntheticStream(const std::vector<int>& frameSizes,
                                const std::vector<std::pair<std::size_t, Bytes>>& extras = {}) {
    SyntheticStream stream;
    stream.bytes = flacHeader({{0, streamInfo(4096, 4096, 44100, 2, 16, 4096 * frameSizes.size())}});
    stream.audioStart = std::int64_t(stream.bytes.size());
    for (std::size_t k = 0; k < frameSizes.size(); ++k) {
        stream.frameOffsets.push_back(std::int64_t(stream.bytes.size()));
        auto frame = frameHeader({.number = k});
        frame.resize(std::size_t(frameSizes[k]), 0);
        for (const auto& [at, extra] : extras) {
            if (at == k) {
                std::copy(extra.begin(), extra.end(), frame.begin() + 100);
            }
        }
        stream.bytes.insert(stream.bytes.end(), frame.begin(), frame.end());
    }
    return stream;
}

TEST(FLACIndex, LocateSkipsHeadersWithoutASuccessor) {
    // Frame 500 carries inside it a false header numbered 520 that passes the CRC.
    const auto stream = syntheticStream(std::vector<int>(1000, 300), {{500, frameHeader({.number = 520})}});
    test::MemorySource source(stream.bytes);
    const auto index = FLACIndex::parse(source);
    ASSERT_TRUE(index);
    // Past the false header, so a search that believed it would see sample 4096 * 520 as a good
    // start before the target. What gives it away is its successor: the next header belongs to
    // frame 501, not 521.
    const std::int64_t target = 4096 * 600 + 17;
    const auto location = index->locate(target, source);
    const auto frame = std::find(stream.frameOffsets.begin(), stream.frameOffsets.end(), location.byteOffset);
    ASSERT_NE(frame, stream.frameOffsets.end()) << "not a frame boundary: " << location.byteOffset;
    EXPECT_EQ(location.sample, 4096 * (frame - stream.frameOffsets.begin()));
    EXPECT_LE(location.sample, target);
    // Rules out the fallback to the start of the audio, which would satisfy the other bounds
    // without finding anything.
    EXPECT_GT(location.sample, 0);
    EXPECT_NE(location.byteOffset, stream.frameOffsets[500] + 100);
}

TEST(FLACIndex, LocateStepsBackFromAWindowAfterTheTarget) {
    // Small frames then large ones: the bit-rate estimate lands well after the target.
    std::vector<int> sizes(900, 100);
    // Adds 100 frames of 4000 bytes, making 490000 bytes in all, or 490 per frame on average. At
    // that rate frame 890 would be near byte 436100, but it really starts 89000 bytes into the
    // audio.
    sizes.resize(1000, 4000);
    const auto stream = syntheticStream(sizes);
    auto probe = std::make_shared<test::ProbeSource>(std::make_shared<test::MemorySource>(stream.bytes));
    const auto index = FLACIndex::parse(*probe);
    ASSERT_TRUE(index);
    // Clears what parse has read, so the counts below belong to locate alone.
    probe->resetCounts();
    const std::int64_t target = 4096 * 890;
    const auto location = index->locate(target, *probe);
    // One window cannot be enough here, as the first lies wholly after the target; the upper bound
    // is six windows of 131072 bytes.
    EXPECT_GE(probe->reads(), 2);
    EXPECT_LE(probe->bytesRead(), 6 * 131072);
    EXPECT_LE(location.sample, target);
    EXPECT_GT(location.sample, 0);
    EXPECT_EQ(location.byteOffset, stream.frameOffsets[std::size_t(location.sample / 4096)]);
}

TEST(FLACIndex, LocateFallsBackAfterSixWindowsWithoutAFrame) {
    // A header followed by bytes in which no frame can be confirmed.
    auto bytes = flacHeader({{0, streamInfo(4096, 4096, 44100, 2, 16, 4096 * 10000)}});
    const auto audioStart = std::int64_t(bytes.size());
    // A run of 0xFF never contains the second byte of a sync code. The area is also large enough
    // that six windows back from about 3.6 million bytes don't reach the start, so the search ends
    // by its window limit.
    bytes.resize(bytes.size() + 4'000'000, 0xFF);
    auto probe = std::make_shared<test::ProbeSource>(std::make_shared<test::MemorySource>(bytes));
    const auto index = FLACIndex::parse(*probe);
    ASSERT_TRUE(index);
    probe->resetCounts();
    // The start of the audio at sample 0 is a valid answer for any target, only a slow one to
    // decode from.
    EXPECT_EQ(index->locate(4096 * 9000, *probe), (FLACIndex::Location{audioStart, 0}));
    EXPECT_EQ(probe->reads(), 6);
    EXPECT_EQ(probe->bytesRead(), 6 * 131072);
}

// The frames of a real encode, by byte offset, as FFmpeg's demuxer finds them.
std::map<std::int64_t, std::int64_t> framesOf(const std::filesystem::path& path) {
    std::map<std::int64_t, std::int64_t> frames;
    AVFormatContext* context = nullptr;
    EXPECT_GE(avformat_open_input(&context, path.c_str(), nullptr, nullptr), 0);
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(context, packet) >= 0) {
        frames[packet->pos] = packet->pts;
        // Each packet read holds a reference to its data, which has to be released before the
        // packet is reused.
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&context);
    return frames;
}

TEST(FLACIndex, LocatesRealFramesAtOrBeforeTheTarget) {
    for (const auto format : {test::FixtureFormat::flac16NoSeekTable, test::FixtureFormat::flac24}) {
        const auto& fixture = test::sharedAudioFixture({format, 44100, 2, 44100 * 20});
        const auto frames = framesOf(fixture.path);
        auto probe = std::make_shared<test::ProbeSource>(std::make_shared<LocalFileSource>(fixture.path));
        const auto index = FLACIndex::parse(*probe);
        ASSERT_TRUE(index);
        EXPECT_EQ(index->totalSamples, 44100 * 20);
        EXPECT_EQ(index->locate(0, *probe), (FLACIndex::Location{index->audioStart, 0}));
        // Ties the two views together: the first frame the demuxer finds is where the index says
        // the metadata ends.
        EXPECT_EQ(frames.begin()->first, index->audioStart);

        // The fixed seed repeats the same 25 targets on each run, so a failure can be reproduced
        // from its message.
        std::mt19937 random(3);
        for (int i = 0; i < 25; ++i) {
            const std::int64_t target = std::int64_t(random() % std::uint32_t(index->totalSamples));
            probe->resetCounts();
            const auto location = index->locate(target, *probe);
            // An exact match on the offset is needed; a position even one byte inside a frame is
            // not in the map.
            const auto frame = frames.find(location.byteOffset);
            ASSERT_NE(frame, frames.end()) << test::fixtureName(format) << " target " << target;
            EXPECT_EQ(frame->second, location.sample);
            EXPECT_LE(location.sample, target);
            EXPECT_LE(probe->bytesRead(), 6 * 131072);
        }
    }
}

TEST(FLACIndex, UsesANearSeekPointWithoutReading) {
    const auto& fixture = test::sharedAudioFixture({test::FixtureFormat::flac16, 44100, 2, 44100 * 20});
    auto probe = std::make_shared<test::ProbeSource>(std::make_shared<LocalFileSource>(fixture.path));
    const auto index = FLACIndex::parse(*probe);
    ASSERT_TRUE(index);
    // Without seek points locate would have to search the file, and the zero-read check below
    // would test the wrong path.
    ASSERT_FALSE(index->seekPoints.empty());
    const auto frames = framesOf(fixture.path);
    // The seek points every second; the one at or before 12 s lies within 5 s of 15 s.
    probe->resetCounts();
    const auto location = index->locate(44100 * 15, *probe);
    EXPECT_EQ(probe->reads(), 0);
    EXPECT_LE(location.sample, 44100 * 15);
    EXPECT_GE(location.sample, 44100 * 10);
    EXPECT_EQ(frames.at(location.byteOffset), location.sample);
}

} // namespace
} // namespace lyrelle
