/*
 * Checks that the tags, pictures and duration read from an audio file match what was put into it,
 * both through the metadata reader and through the decoder. The parameterized test tags a private
 * copy of a generated fixture, then reads it both ways. The plain tests cover a CAF file, where
 * only the duration is known, and inputs that must give no metadata. The frame count and the
 * expected milliseconds are shared by the tests, so changing one moves the other.
 */
#include "Audio/AudioDecoder.hpp"
#include "Audio/AudioFileMetadata.hpp"
#include "Audio/LocalFileSource.hpp"
#include "Support/AudioFixtures.hpp"
#include "Support/AudioTags.hpp"
#include "Support/TempDir.hpp"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

namespace lyrelle {
namespace {

using test::FixtureFormat;

// Not a whole number of milliseconds: 2279.932 ms at 44.1 kHz.
constexpr std::int64_t frames = 100545;
// Integer division drops the fraction, giving 2279; a reader that rounded would report 2280 and
// fail the zero-tolerance rows.
constexpr std::int64_t exactMs = frames * 1000 / 44100;

// Accented letters and two pictures make a reader fail if it garbles UTF-8 or stops at the first
// picture.
const test::AudioTags tags{.title = "Été indien",
                           .artist = "Ana Lúcia",
                           .album = "Ondes",
                           .pictures = {"first picture", "second picture"}};

// Tags go into a copy because the fixture is shared with other tests, which expect it untouched.
// The copy keeps the fixture's file name, and copy_file throws if that name already exists in the
// folder.
std::filesystem::path tagged(const test::TempDir& folder, FixtureFormat format) {
    const auto source = test::sharedAudioFixture({format, 44100, 2, frames}).path;
    const auto copy = folder / source.filename();
    std::filesystem::copy_file(source, copy);
    test::writeAudioTags(copy, tags);
    return copy;
}

struct TaggedFormatCase {
    FixtureFormat format;
    // How far the reported duration may lie from the samples the file holds: lossy files count their
    // encoder's priming and padding.
    std::int64_t toleranceMs;
    // FFmpeg does not read the ID3 chunk that TagLib writes into a WAV file; TagLib reads every WAV.
    bool decoderReadsTags = true;
};

// GoogleTest finds this by argument-dependent lookup and prints the format name for a row instead
// of its raw bytes.
void PrintTo(const TaggedFormatCase& row, std::ostream* out) {
    *out << test::fixtureName(row.format);
}

class TaggedFileTest : public testing::TestWithParam<TaggedFormatCase> {};

TEST_P(TaggedFileTest, TagLibAndTheDecoderReadTheSameTagsPicturesAndDuration) {
    const test::TempDir folder;
    const auto file = tagged(folder, GetParam().format);

    const auto read = AudioFileMetadata::read(file);
    // ASSERT leaves the test here, so the dereferences below never touch an empty optional.
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->title, *tags.title);
    EXPECT_EQ(read->artist, *tags.artist);
    EXPECT_EQ(read->album, *tags.album);
    EXPECT_EQ(read->pictures, tags.pictures);
    EXPECT_NEAR(double(read->durationMs), double(exactMs), double(GetParam().toleranceMs));

    // The decoder stands in for TagLib on formats it does not know: it must read the same.
    const auto decoded =
        AudioDecoder(std::make_shared<LocalFileSource>(file), AudioDecoder::typeHintForFile(file)).metadata();
    if (GetParam().decoderReadsTags) {
        EXPECT_EQ(decoded.title, *tags.title);
        EXPECT_EQ(decoded.artist, *tags.artist);
        EXPECT_EQ(decoded.album, *tags.album);
        EXPECT_EQ(decoded.pictures, tags.pictures);
    }
    EXPECT_NEAR(double(decoded.durationMs), double(exactMs), double(GetParam().toleranceMs));
    // Stricter than the two checks above: with a tolerance of 60, both could pass at 2230 and
    // 2330, yet the two readers must agree exactly.
    EXPECT_EQ(read->durationMs, decoded.durationMs) << "both truncated to the millisecond";
}

INSTANTIATE_TEST_SUITE_P(Formats, TaggedFileTest,
                         testing::Values(TaggedFormatCase{FixtureFormat::flac16, 0},
                                         TaggedFormatCase{FixtureFormat::wav16, 0, false},
                                         TaggedFormatCase{FixtureFormat::aiff16, 0},
                                         TaggedFormatCase{FixtureFormat::mp3, 60},
                                         TaggedFormatCase{FixtureFormat::aac, 60}),
                         [](const auto& info) { return test::fixtureName(info.param.format); });

TEST(AudioFileMetadataTest, AFormatTagLibDoesNotKnowIsTimedByTheDecoder) {
    const auto& caf = test::sharedAudioFixture({FixtureFormat::caf16, 44100, 2, frames});
    const auto read = AudioFileMetadata::read(caf.path);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->durationMs, exactMs) << "truncated to the millisecond";
    EXPECT_EQ(read->title, "");
    EXPECT_TRUE(read->pictures.empty());
}

TEST(AudioFileMetadataTest, AFileNeitherReaderCanOpenHasNoMetadata) {
    const test::TempDir folder;
    const auto& flac = test::sharedAudioFixture({FixtureFormat::flac16, 44100, 2, frames});
    auto write = [&folder](const char* name, const std::string& bytes) {
        // The temporary stream is destroyed at the end of this statement, so the bytes are flushed
        // and the file closed before its path is returned.
        std::ofstream(folder / name, std::ios::binary) << bytes;
        return folder / name;
    };
    std::string noise(20000, '\0');
    // A fixed seed repeats the same noise on every run with the same C library.
    std::srand(7);
    for (char& byte : noise) {
        byte = char(std::rand());
    }
    // The string is sized first because read fills existing storage; the result starts like a real
    // FLAC file but ends after 300 bytes.
    std::string flacHead(300, '\0');
    std::ifstream(flac.path, std::ios::binary).read(flacHead.data(), std::streamsize(flacHead.size()));

    // The list is built before the loop starts, so the four written files exist by the first read,
    // while missing.flac is never created.
    for (const auto& file : {folder / "missing.flac", write("empty.wav", ""), write("noise.mp3", noise),
                             write("notes.m4a", "not audio at all\n"), write("cut.flac", flacHead)}) {
        EXPECT_EQ(AudioFileMetadata::read(file), std::nullopt) << file.filename();
    }
}

} // namespace
} // namespace lyrelle
