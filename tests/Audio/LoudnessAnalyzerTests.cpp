/*
 * Checks whole-file loudness analysis from encoded bytes to result. Signals are generated as float
 * planes, encoded with the flac tool or taken from lossy fixtures, and measured through a
 * LocalFileSource. Where an independent oracle gives the expected value, it is fed the PCM that
 * decodeAll gets from the same file, so encoding losses affect both sides alike. The other tests
 * use levels that can be worked out by hand, or sources and headers that must make the analysis
 * throw.
 */
#include "Audio/AudioDecoder.hpp"
#include "Audio/DecoderError.hpp"
#include "Audio/LocalFileSource.hpp"
#include "Audio/LoudnessAnalyzer.hpp"
#include "Audio/SourceError.hpp"
#include "Support/AudioFixtures.hpp"
#include "Support/LoudnessOracle.hpp"
#include "Support/MemoryWave.hpp"
#include "Support/TempDir.hpp"
#include "Support/TestSignals.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace lyrelle {
namespace {

using test::Planes;

// Encodes the planes as a 24-bit FLAC file with the flac tool; the samples are rounded to 24 bits.
std::filesystem::path writeFlac(const std::filesystem::path& path, const Planes& planes, int sampleRate) {
    // The raw samples sit beside the output under another extension and are removed after
    // encoding. The inner scope closes the stream, so all bytes are on disk before the tool reads
    // them.
    const auto raw = std::filesystem::path(path).replace_extension(".raw");
    {
        std::ofstream out(raw, std::ios::binary);
        for (std::size_t i = 0; i < planes[0].size(); ++i) {
            for (const auto& plane : planes) {
                // Full scale is 2^23. A sample of 1.0 becomes 8388608, one more than 24 signed
                // bits can hold, so it is clamped to 8388607; a full-scale peak thus decodes about
                // 1.2e-7 below 1, within the tests' 1e-6.
                const auto value =
                    std::int32_t(std::clamp(std::lround(double(plane[i]) * 8388608.0), -8388608L, 8388607L));
                // Lowest byte first, three bytes a sample, with the channels interleaved by the
                // inner loop: this must stay in step with the endian, sign and bps options given
                // to the tool.
                const char bytes[] = {char(value & 0xFF), char((value >> 8) & 0xFF),
                                      char((value >> 16) & 0xFF)};
                out.write(bytes, sizeof bytes);
            }
        }
    }
    test::runTool({"flac", "--silent", "--force", "--force-raw-format", "--endian=little", "--sign=signed",
                   "--channels=" + std::to_string(planes.size()), "--bps=24",
                   "--sample-rate=" + std::to_string(sampleRate), "--output-name=" + path.string(),
                   raw.string()});
    std::filesystem::remove(raw);
    return path;
}

// Every frame the decoder gives, the PCM the analyser measures.
Planes decodeAll(const std::filesystem::path& path) {
    AudioDecoder decoder(std::make_shared<LocalFileSource>(path), audioFileType::none);
    PCMBuffer buffer(decoder.processingFormat(), 32768);
    Planes planes(std::size_t(buffer.channels()));
    // A read may fill less than the buffer's capacity, so frameLength() decides how much is
    // appended; a return of 0 ends the file.
    while (decoder.read(buffer) > 0) {
        for (int c = 0; c < buffer.channels(); ++c) {
            planes[std::size_t(c)].insert(planes[std::size_t(c)].end(), buffer.channel(c),
                                          buffer.channel(c) + buffer.frameLength());
        }
    }
    return planes;
}

LoudnessAnalyzer::Result analyzeFile(const std::filesystem::path& path,
                                     AudioFileTypeID hint = audioFileType::flac) {
    return LoudnessAnalyzer::analyze(std::make_shared<LocalFileSource>(path), hint);
}

// Loud noise in every channel after the first two, which the analyser must leave out.
Planes withLoudSurround(Planes front, int sampleRate, int extraChannels) {
    // The noise is made from a duration, which may round to another frame count than the front
    // pair has. Resizing makes all planes equally long, as writeFlac needs: it indexes each plane
    // by the length of the first.
    const double seconds = double(front[0].size()) / sampleRate;
    for (auto& plane : test::pinkNoise(-3, sampleRate, extraChannels, seconds)) {
        plane.resize(front[0].size());
        front.push_back(std::move(plane));
    }
    return front;
}

TEST(LoudnessAnalyzer, MeasuresTheFrontPairOfASurroundFileAndTheOneChannelOfAMonoFile) {
    const test::TempDir folder;
    const Planes sine = test::sine(997, 1.0, 48000, 2, 3);
    const auto surround =
        analyzeFile(writeFlac(folder / "surround.flac", withLoudSurround(sine, 48000, 4), 48000));
    EXPECT_NEAR(surround.lufs, 0.0, 0.02);
    EXPECT_NEAR(surround.peak, 1.0, 1e-6);

    // One channel carries half the energy of two equal ones: 10 * log10(1/2) = -3.01. The peak
    // does not depend on the channel count, so it must match exactly.
    const auto mono = analyzeFile(writeFlac(folder / "mono.flac", {sine[0]}, 48000));
    EXPECT_NEAR(mono.lufs, -3.01, 0.02);
    EXPECT_EQ(mono.peak, surround.peak);
}

TEST(LoudnessAnalyzer, SilentAndShortFilesMeasureTheFloor) {
    const test::TempDir folder;
    // Two seconds hold many 400 ms blocks, so the floor here comes from the silence and not from a
    // file too short to measure.
    const Planes silence(2, std::vector<float>(2 * 44100));
    EXPECT_EQ(analyzeFile(writeFlac(folder / "silence.flac", silence, 44100)),
              (LoudnessAnalyzer::Result{.lufs = -70, .peak = 0}));

    // At 0.3 s no 400 ms block is ever complete, so the loudness stays at the floor while the peak
    // is still taken. A level of 0.5 is 4194304 / 8388608, which 24 bits hold exactly, so the
    // comparison needs no tolerance.
    const auto short_ =
        analyzeFile(writeFlac(folder / "short.flac", test::sine(997, 0.5, 44100, 2, 0.3), 44100));
    EXPECT_EQ(short_, (LoudnessAnalyzer::Result{.lufs = -70, .peak = 0.5}));
}

// The row keeps a function pointer and not the samples, so the signal is generated only when its
// test runs.
struct FileCase {
    const char* name;
    int sampleRate;
    int channels;
    Planes (*signal)(int sampleRate, int channels);
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name in place
// of its raw bytes.
void PrintTo(const FileCase& row, std::ostream* out) {
    *out << row.name;
}

Planes pink(int sampleRate, int channels) {
    return test::pinkNoise(-23, sampleRate, channels, 20);
}
Planes sweep(int sampleRate, int channels) {
    return test::sweep(sampleRate, channels, 12);
}
// Only the first two channels carry the programme and the rest are loud noise, so channels must be
// at least 2: six gives four planes of noise.
Planes surroundProgramme(int sampleRate, int channels) {
    return withLoudSurround(test::programme(sampleRate, 2), sampleRate, channels - 2);
}

class LoudnessAnalyzerAgainstOracle : public testing::TestWithParam<FileCase> {};

TEST_P(LoudnessAnalyzerAgainstOracle, AgreesOnTheDecodedFile) {
    const FileCase& row = GetParam();
    const test::TempDir folder;
    const auto path =
        writeFlac(folder / "signal.flac", row.signal(row.sampleRate, row.channels), row.sampleRate);
    const auto ours = analyzeFile(path);
    // The oracle gets the decoded samples, not the generated ones. Rounding to 24 bits is then the
    // same on both sides, and the peaks can be compared exactly.
    const auto oracle = test::oracleLoudness(decodeAll(path), row.sampleRate);
    // Fatal on purpose: the next check dereferences the optional.
    ASSERT_TRUE(oracle.lufs.has_value());
    EXPECT_NEAR(ours.lufs, *oracle.lufs, 0.05);
    EXPECT_EQ(ours.peak, oracle.peak);
}

// The last argument turns each row's name into the test's name, so names must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Files, LoudnessAnalyzerAgainstOracle,
                         testing::Values(FileCase{"pink44k", 44100, 2, pink},
                                         FileCase{"programme48k", 48000, 2, test::programme},
                                         FileCase{"sweep96k", 96000, 2, sweep},
                                         FileCase{"programmeMono", 44100, 1, test::programme},
                                         FileCase{"programme51", 48000, 6, surroundProgramme}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LoudnessAnalyzer, AgreesWithTheOracleOnLossyFiles) {
    // Lossy decoders give floats that may pass full scale; the peak must still be the decoded one.
    const test::TempDir folder;
    for (const auto format : {test::FixtureFormat::mp3, test::FixtureFormat::aac}) {
        const auto fixture = test::makeAudioFixture(
            folder.path(), {.format = format, .sampleRate = 44100, .channels = 2, .frames = 10 * 44100});
        // The same hint as in decodeAll, so both sides open the file in the same way.
        const auto ours = analyzeFile(fixture.path, audioFileType::none);
        const auto oracle = test::oracleLoudness(decodeAll(fixture.path), 44100);
        ASSERT_TRUE(oracle.lufs.has_value()) << test::fixtureName(format);
        EXPECT_NEAR(ours.lufs, *oracle.lufs, 0.05) << test::fixtureName(format);
        EXPECT_EQ(ours.peak, oracle.peak) << test::fixtureName(format);
    }
}

// A local file whose bytes past a point cannot be had, as when a stream stalls.
class FailingSource final : public ByteSource {
public:
    FailingSource(const std::filesystem::path& path, std::int64_t failFrom)
        : file_(path), failFrom_(failFrom) {}
    std::int64_t length() const override { return file_.length(); }
    bool isLocal() const override { return false; }
    double bufferedFraction() const override { return 0.5; }
    std::int64_t read(std::int64_t offset, std::uint8_t* buffer, std::int64_t count) override {
        // A read fails as a whole if it would pass the limit, even when it starts before it: with
        // a limit of 1000, 200 bytes from 900 throw and give no partial count.
        if (offset + count > failFrom_) {
            throw SourceError::stalled();
        }
        return file_.read(offset, buffer, count);
    }
    void interruptReads() override {}
    void resumeReads() override {}
    void cancel() override {}

private:
    LocalFileSource file_;
    std::int64_t failFrom_;
};

TEST(LoudnessAnalyzer, PassesOnTheErrorsOfTheDecoderAndTheSource) {
    const test::TempDir folder;
    const auto text = folder / "notes.flac";
    // The temporary stream is destroyed at the end of the statement, which flushes the text before
    // the analyser opens the file.
    std::ofstream(text) << "not audio at all\n";
    EXPECT_THROW(analyzeFile(text), DecoderError);
    // A header claiming 2,147,483,647 Hz is refused before the meter sizes anything from it.
    const auto absurd = test::memoryWave(2147483647U, 1000, [](std::uint32_t) {
        return test::StereoLevels{0.1, 0.1};
    });
    try {
        LoudnessAnalyzer::analyze(absurd, audioFileType::wave);
        // Not fatal, unlike FAIL(), so the stalled source below is still tested when this check
        // fails.
        ADD_FAILURE() << "an absurd rate was measured";
    } catch (const DecoderError& error) {
        EXPECT_EQ(error, DecoderError::unsupportedFormat());
    }

    const auto path = writeFlac(folder / "noise.flac", test::pinkNoise(-10, 48000, 2, 10), 48000);
    // Half the file can be read, so the error comes after the header and some audio have gone
    // through. The analysis must then throw and not return a result for the part it had.
    const auto source = std::make_shared<FailingSource>(path, std::filesystem::file_size(path) / 2);
    try {
        LoudnessAnalyzer::analyze(source, audioFileType::flac);
        FAIL() << "a stalled source must fail the analysis";
    } catch (const SourceError& error) {
        EXPECT_EQ(error, SourceError::stalled());
    }
}

} // namespace
} // namespace lyrelle
