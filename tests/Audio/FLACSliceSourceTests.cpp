/*
 * Tests a byte source that presents a FLAC file's metadata followed directly by its audio from a
 * later frame. The first tests use patterned memory to check offsets, lengths and short reads
 * around the join, and how out-of-range slice starts are clamped. The last one runs the whole path
 * on real encodes: parse the index, locate a frame, open the slice, decode, and compare with the
 * fixture's samples.
 */
#include "Audio/AudioDecoder.hpp"
#include "Audio/FLACIndex.hpp"
#include "Audio/FLACSliceSource.hpp"
#include "Audio/LocalFileSource.hpp"
#include "Support/AudioFixtures.hpp"
#include "Support/TestByteSources.hpp"

#include <gtest/gtest.h>

namespace lyrelle {
namespace {

// The pattern repeats every 251 bytes, and two positions hold equal values only when they lie a
// multiple of 251 apart. Offsets 8192 and 5'000'000 differ by 171 modulo 251, so reading the wrong
// side of the join cannot match.
std::shared_ptr<test::MemorySource> countingBytes(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = std::uint8_t(i * 13 % 251);
    }
    return std::make_shared<test::MemorySource>(std::move(bytes));
}

TEST(FLACSliceSource, JoinsTheHeaderToTheSlice) {
    const auto base = countingBytes(10'000'000);
    FLACSliceSource slice(base, 8192, 5'000'000);
    // The 8192 header bytes plus the 5'000'000 from the slice start to the end of the base.
    EXPECT_EQ(slice.length(), 5'008'192);
    EXPECT_EQ(slice.isLocal(), base->isLocal());
    EXPECT_EQ(slice.bufferedFraction(), 1.0);

    std::vector<std::uint8_t> got(100);
    // Starts 50 bytes before the join, so a single call has to fill the buffer from both parts.
    ASSERT_EQ(slice.read(8142, got.data(), 100), 100);
    std::vector<std::uint8_t> expected(base->bytes().begin() + 8142, base->bytes().begin() + 8192);
    expected.insert(expected.end(), base->bytes().begin() + 5'000'000, base->bytes().begin() + 5'000'050);
    EXPECT_EQ(got, expected);

    ASSERT_EQ(slice.read(5'008'142, got.data(), 100), 50); // short at the end
    EXPECT_EQ(got[49], base->bytes()[9'999'999]);
    EXPECT_EQ(slice.read(5'008'192, got.data(), 100), 0);
    EXPECT_EQ(slice.read(100, got.data(), 0), 0);
}

TEST(FLACSliceSource, KeepsTheSliceStartInsideTheBase) {
    const auto base = countingBytes(100'000);
    // A start inside the header is raised to the header's end. Otherwise bytes 100 to 8191 would
    // appear twice; this way the slice equals the base.
    FLACSliceSource below(base, 8192, 100);
    EXPECT_EQ(below.sliceStart(), 8192);
    EXPECT_EQ(below.length(), 100'000);
    std::vector<std::uint8_t> got(20'000);
    ASSERT_EQ(below.read(0, got.data(), 20'000), 20'000);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), base->bytes().begin()));

    // A seek point past the end of the file must not give a negative length.
    FLACSliceSource past(base, 8192, 5'000'000);
    // The start is held at the end of the base, which leaves only the header.
    EXPECT_EQ(past.length(), 8192);
    EXPECT_EQ(past.read(8192, got.data(), 10), 0);
}

TEST(FLACSliceSource, ForwardsInterruptButNotCancel) {
    // Counts the calls instead of acting on them, so the test sees exactly which ones reach the
    // base.
    struct Recorder : test::MemorySource {
        using MemorySource::MemorySource;
        int interrupts = 0, resumes = 0, cancels = 0;
        void interruptReads() override { ++interrupts; }
        void resumeReads() override { ++resumes; }
        void cancel() override { ++cancels; }
    };
    const auto base = std::make_shared<Recorder>(std::vector<std::uint8_t>(100));
    FLACSliceSource slice(base, 10, 50);
    slice.interruptReads();
    slice.resumeReads();
    slice.cancel();
    EXPECT_EQ(base->interrupts, 1);
    EXPECT_EQ(base->resumes, 1);
    // The base can outlive a slice: the decoding test below opens several on the same one, and
    // cancelling a slice must not end it for the others.
    EXPECT_EQ(base->cancels, 0);
}

// The engine's seek into a partly received stream: locate, open the slice, skip to the target.
TEST(FLACSliceSource, DecodesFromTheLocatedFrameExactly) {
    for (const auto format : {test::FixtureFormat::flac16NoSeekTable, test::FixtureFormat::flac24}) {
        const auto& fixture = test::sharedAudioFixture({format, 44100, 2, 44100 * 20});
        const auto base = std::make_shared<LocalFileSource>(fixture.path);
        const auto index = FLACIndex::parse(*base);
        ASSERT_TRUE(index);

        for (const std::int64_t target : {std::int64_t(44100 * 12 + 333), std::int64_t(44100 * 17)}) {
            const auto location = index->locate(target, *base);
            // Makes sure that audio is really skipped; a slice from audioStart would be the whole
            // file and prove nothing.
            ASSERT_GT(location.byteOffset, index->audioStart);
            AudioDecoder decoder(
                std::make_shared<FLACSliceSource>(base, index->audioStart, location.byteOffset),
                audioFileType::flac);
            EXPECT_TRUE(decoder.isSlice());
            EXPECT_EQ(decoder.info().lengthFrames, 44100 * 20); // the header still describes the whole file

            // The decoder counts from the slice's first frame, so the target has to be made
            // relative. If the frame began at 528384, target 529533 would need a skip of 1149.
            const std::int64_t skip = target - location.sample;
            decoder.seek(skip);
            PCMBuffer buffer(decoder.processingFormat(), 4096);
            ASSERT_EQ(decoder.read(buffer), 4096);
            for (int c = 0; c < 2; ++c) {
                const auto& reference = fixture.samples[std::size_t(c)];
                // Compares for equality without tolerance, since FLAC is lossless and a shift of a
                // single sample has to fail.
                EXPECT_TRUE(
                    std::equal(buffer.channel(c), buffer.channel(c) + 4096, reference.begin() + target))
                    << test::fixtureName(format) << " target " << target << " channel " << c;
            }

            // Reading on from the slice's start, then seeking back into it, counts from its first frame.
            decoder.seek(0);
            ASSERT_EQ(decoder.read(buffer), 4096);
            EXPECT_TRUE(std::equal(buffer.channel(0), buffer.channel(0) + 4096,
                                   fixture.samples[0].begin() + location.sample));
            // Starts with the 4096 frames already read. The sum is what remains after the located
            // frame, less than the full length that info reports.
            std::int64_t total = 4096;
            while (const auto got = decoder.read(buffer)) {
                total += got;
            }
            EXPECT_EQ(total, 44100 * 20 - location.sample);
        }
    }
}

} // namespace
} // namespace lyrelle
