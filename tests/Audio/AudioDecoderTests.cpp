/*
 * Checks AudioDecoder by decoding generated audio fixtures and comparing the result with the
 * samples they were made from. The parameterised suite at the top runs four behaviours (length and
 * format, exact seeks, clamped seeks, recovery from a failing source) over a table of formats. The
 * single tests after it cover one-bit audio, type hints and files that are damaged, cut short or
 * deliberately wrong. Data goes from a byte source through the decoder into a PCMBuffer and is
 * gathered into one float vector per channel. A decoder keeps its position between calls, so tests
 * that reuse one seek before they read again. Lossless formats are compared sample for sample,
 * lossy ones by alignment and RMS difference.
 */
#include "Audio/AudioDecoder.hpp"
#include "Audio/DeckResampler.hpp"
#include "Audio/DecoderError.hpp"
#include "Audio/LocalFileSource.hpp"
#include "Audio/SourceError.hpp"
#include "Support/AudioFixtures.hpp"
#include "Support/TempDir.hpp"
#include "Support/TestByteSources.hpp"
#include "Support/TestSignals.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lyrelle {
namespace {

using test::FixtureFormat;
using Samples = std::vector<std::vector<float>>;

// An odd length, so neither buffer size used with decodeAll divides it: 90001 is 90 reads of 1000
// frames plus 1, or 21 reads of 4096 plus 3985. The last buffer is therefore a partly filled one.
constexpr std::int64_t fixtureFrames = 90001;

// One row of the format table: the fixture to decode and what the decoder must report for it. An
// empty bitDepth is itself an expectation, used for the lossy formats, and does not mean the check
// is skipped. The rate stays at 44100 unless a row gives another, as Opus does.
struct DecodedFormatCase {
    FixtureFormat format;
    const char* formatID;
    std::optional<int> bitDepth;
    int sampleRate = 44100;
};

// GoogleTest needs a distinct name for each row of a suite. This name comes from the format alone,
// so two rows with the same format at different rates would clash.
std::string caseName(const testing::TestParamInfo<DecodedFormatCase>& info) {
    return test::fixtureName(info.param.format);
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DecodedFormatCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const DecodedFormatCase& row, std::ostream* out) {
    *out << test::fixtureName(row.format);
}

// Fixtures from here are stereo and fixtureFrames long. Tests that need another length or signal
// call sharedAudioFixture themselves.
const test::AudioFixture& fixtureFor(FixtureFormat format, int sampleRate = 44100) {
    return test::sharedAudioFixture({format, sampleRate, 2, fixtureFrames});
}

std::shared_ptr<ByteSource> openFile(const std::filesystem::path& path) {
    return std::make_shared<LocalFileSource>(path);
}

AudioFileTypeID hintFor(const std::filesystem::path& path) {
    return AudioDecoder::typeHintForFile(path);
}

// Reads from the decoder's current position to the end, not from the start of the file, so a
// caller that has already read must seek first. The result has one vector per channel even if
// nothing is left, which keeps indexing channel 0 valid at the end of the file. If a read throws,
// the samples gathered so far are lost with the exception.
Samples decodeAll(AudioDecoder& decoder, std::int64_t bufferFrames = 4096) {
    Samples out(std::size_t(decoder.info().channels));
    PCMBuffer buffer(decoder.processingFormat(), bufferFrames);
    while (decoder.read(buffer) > 0) {
        for (int c = 0; c < buffer.channels(); ++c) {
            // Appends frameLength() frames and not the buffer's capacity, because the last read
            // may fill only part of it.
            out[std::size_t(c)].insert(out[std::size_t(c)].end(), buffer.channel(c),
                                       buffer.channel(c) + buffer.frameLength());
        }
    }
    return out;
}

// Makes a single read and does not retry, so the vectors are shorter than `frames` near the end of
// the file. The count that read returns can be ignored because the vectors are sized from
// frameLength(); callers that depend on the full length check the size.
Samples readFrames(AudioDecoder& decoder, std::int64_t frames) {
    PCMBuffer buffer(decoder.processingFormat(), frames);
    decoder.read(buffer);
    Samples out;
    for (int c = 0; c < buffer.channels(); ++c) {
        out.emplace_back(buffer.channel(c), buffer.channel(c) + buffer.frameLength());
    }
    return out;
}

// The lag at which b best matches a (b[i + lag] ~ a[i]), searched in [-maxLag, maxLag].
int bestLag(const std::vector<float>& a, std::size_t aStart, const std::vector<float>& b, std::size_t bStart,
            std::size_t length, int maxLag) {
    // Each lag is scored by the plain sum of products, which is largest where the two signals line
    // up. Only a strictly higher score replaces the best, so the lowest lag wins a tie. Two silent
    // signals therefore give -maxLag and not 0, and an expectation of lag 0 fails on silence
    // instead of passing by accident.
    int best = 0;
    double bestScore = -1e300;
    for (int lag = -maxLag; lag <= maxLag; ++lag) {
        double score = 0;
        for (std::size_t i = 0; i < length; ++i) {
            // The index is signed because a negative lag can point before the start of b: with
            // bStart 0 and lag -600, i = 0 gives -600. Such pairs are left out of the sum rather
            // than read.
            const auto j = std::int64_t(bStart + i) + lag;
            if (j >= 0 && j < std::int64_t(b.size()) && aStart + i < a.size()) {
                score += double(a[aStart + i]) * double(b[std::size_t(j)]);
            }
        }
        if (score > bestScore) {
            bestScore = score, best = lag;
        }
    }
    return best;
}

// Compares a from aStart with b from its beginning. Nothing is bounds-checked: a must hold aStart
// + length samples and b must hold length, and length must not be 0 because the sum is divided by
// it.
double rmsDifference(const std::vector<float>& a, std::size_t aStart, const std::vector<float>& b,
                     std::size_t length) {
    double sum = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const double d = double(a[aStart + i]) - double(b[i]);
        sum += d * d;
    }
    return std::sqrt(sum / double(length));
}

// Holds no state of its own; it only gives the TEST_P cases a row through GetParam(). Each case
// runs once for each row of the table further down.
class AudioDecoderFormats : public testing::TestWithParam<DecodedFormatCase> {};

TEST_P(AudioDecoderFormats, DescribesAndDecodesToTheEncodedLength) {
    const int rate = GetParam().sampleRate;
    const auto& fixture = fixtureFor(GetParam().format, rate);
    AudioDecoder decoder(openFile(fixture.path), hintFor(fixture.path));

    const auto& info = decoder.info();
    EXPECT_EQ(info.sampleRate, rate);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.lengthFrames, fixtureFrames);
    EXPECT_EQ(info.formatID, GetParam().formatID);
    EXPECT_EQ(info.bitDepth, GetParam().bitDepth);
    // The extra parentheses keep the comma inside the braces from being taken as a macro argument
    // separator.
    EXPECT_EQ(decoder.processingFormat(), (PCMFormat{double(rate), 2}));
    EXPECT_FALSE(decoder.isSlice());

    const auto decoded = decodeAll(decoder, 1000);
    ASSERT_EQ(decoded.size(), 2u);
    EXPECT_EQ(std::int64_t(decoded[0].size()), fixtureFrames);
    EXPECT_EQ(std::int64_t(decoded[1].size()), fixtureFrames);
    if (fixture.lossless) {
        // Exact float equality is intended here: a lossless file must give back the source samples
        // unchanged, in both channels.
        EXPECT_EQ(decoded, fixture.samples);
    } else {
        // Priming (Opus: the header's pre-skip) trimmed: the decoded signal lines up with the source.
        for (std::size_t c = 0; c < 2; ++c) {
            // Compares 4096 frames from frame 40000, far enough in that the search of 1500 frames
            // either way stays inside both signals. If 1000 frames of priming were left at the
            // front, source frame i would sit at decoded frame i + 1000 and the best lag would be
            // 1000.
            EXPECT_EQ(bestLag(fixture.samples[c], 40000, decoded[c], 40000, 4096, 1500), 0)
                << "channel " << c;
        }
    }

    PCMBuffer buffer(decoder.processingFormat(), 512);
    // The length is set to 512 beforehand so that the check for 0 below proves that a read at the
    // end resets it. A fresh buffer might already say 0.
    buffer.setFrameLength(512);
    EXPECT_EQ(decoder.read(buffer), 0);
    EXPECT_EQ(buffer.frameLength(), 0);
}

TEST_P(AudioDecoderFormats, SeeksToTheExactFrame) {
    const auto& fixture = fixtureFor(GetParam().format, GetParam().sampleRate);
    AudioDecoder decoder(openFile(fixture.path), hintFor(fixture.path));
    // The reference is the decoder's own run from start to end, so the comparisons below concern
    // seeking alone and not coding loss. It also leaves the decoder at the end, so the first seek
    // starts from there.
    const auto reference = decodeAll(decoder);
    ASSERT_EQ(std::int64_t(reference[0].size()), fixtureFrames);

    constexpr std::int64_t window = 2048;
    // The targets jump forwards and backwards, and include the first frame, the one after it and
    // values that are not round. fixtureFrames - window is 87953, and 87953 + 2048 = 90001, so
    // that window ends exactly on the last frame.
    for (const std::int64_t target :
         {std::int64_t(45678), std::int64_t(1), std::int64_t(4096), std::int64_t(0), std::int64_t(12345),
          fixtureFrames - window, std::int64_t(33000)}) {
        decoder.seek(target);
        const auto got = readFrames(decoder, window);
        ASSERT_EQ(std::int64_t(got[0].size()), window) << "target " << target;
        for (std::size_t c = 0; c < 2; ++c) {
            if (fixture.lossless) {
                const std::vector<float> expected(reference[c].begin() + target,
                                                  reference[c].begin() + target + window);
                EXPECT_EQ(got[c], expected) << "target " << target << " channel " << c;
            } else {
                // The output of a lossy decoder can depend on the packets before the target, so it
                // need not be bit-identical after a seek. Lag 0 proves that the position is right,
                // and the RMS limit that the decoder has settled again.
                EXPECT_EQ(bestLag(got[c], 0, reference[c], std::size_t(target), window, 600), 0)
                    << "target " << target << " channel " << c;
                EXPECT_LT(rmsDifference(reference[c], std::size_t(target), got[c], std::size_t(window)), 0.01)
                    << "target " << target << " channel " << c;
            }
        }
    }
}

TEST_P(AudioDecoderFormats, ClampsSeeksToTheFile) {
    const auto& fixture = fixtureFor(GetParam().format, GetParam().sampleRate);
    AudioDecoder decoder(openFile(fixture.path), hintFor(fixture.path));
    const auto start = readFrames(decoder, 3000);

    // A target past the end behaves as the end: the seek itself must not throw, and the next read
    // delivers nothing.
    decoder.seek(fixtureFrames + 5000);
    PCMBuffer buffer(decoder.processingFormat(), 1024);
    EXPECT_EQ(decoder.read(buffer), 0);
    EXPECT_EQ(buffer.frameLength(), 0);

    // Called while the decoder stands at the end. A target of -50 must act as 0, so the 3000
    // frames read next have to match those taken when the decoder was new.
    decoder.seek(-50);
    const auto again = readFrames(decoder, 3000);
    if (fixture.lossless) {
        EXPECT_EQ(again, start);
    } else {
        EXPECT_LT(rmsDifference(start[0], 0, again[0], 3000), 0.01);
    }
}

// A source that fails in the middle of a read or a seek (the engine interrupts reads to seek; a
// stream stalls) and then works again: the failure poisons nothing. A later seek lands on its
// target, and a read without a seek goes on exactly where the last delivered frame ended, or at the
// failed seek's target.
TEST_P(AudioDecoderFormats, RecoversFromAFailingSource) {
    // Ten seconds: a file much larger than the decoder's read-ahead, so the failure is really met.
    constexpr std::int64_t frames = 441000;
    const auto& fixture = test::sharedAudioFixture({GetParam().format, GetParam().sampleRate, 2, frames});
    // The decoder and the test share this probe, so the test can make the source fail and heal
    // underneath a decoder that stays open.
    auto probe = std::make_shared<test::ProbeSource>(openFile(fixture.path));
    AudioDecoder decoder(probe, hintFor(fixture.path));
    const auto reference = decodeAll(decoder);
    ASSERT_EQ(std::int64_t(reference[0].size()), frames);
    // Checks channel 0 only. The ASSERT inside leaves just this lambda, so a wrong length is
    // reported without comparing samples and the test goes on to the next step.
    const auto expectFrom = [&](std::int64_t from, const Samples& got, const std::string& when) {
        ASSERT_EQ(got[0].size(), 2000u) << when;
        const std::vector<float> expected(reference[0].begin() + from, reference[0].begin() + from + 2000);
        if (fixture.lossless) {
            EXPECT_EQ(got[0], expected) << when;
        } else {
            EXPECT_LT(rmsDifference(expected, 0, got[0], 2000), 0.01) << when;
        }
    };
    const auto interrupt = [&](std::int64_t from) {
        probe->failFrom(from, std::make_exception_ptr(SourceError::interrupted()));
    };

    // decodeAll left the decoder at the end, where reads return 0 without needing the source.
    // Without this seek the armed failure would not be met. Half of the byte length lets decoding
    // begin normally and fail on the way.
    decoder.seek(0);
    interrupt(probe->length() / 2);
    try {
        decodeAll(decoder);
        FAIL() << "read through an interrupted source";
    } catch (const SourceError& error) {
        EXPECT_EQ(error, SourceError::interrupted());
    }
    probe->heal();
    // The first two targets are frames 217500 and 222500, on both sides of the middle of the
    // track, near where the source failed. The third goes back to the part that had decoded before
    // the failure.
    for (const std::int64_t target : {frames / 2 - 3000, frames / 2 + 2000, std::int64_t(1000)}) {
        decoder.seek(target);
        expectFrom(target, readFrames(decoder, 2000), "sought to " + std::to_string(target));
    }

    // After this seek and a read of 2000 frames the last delivered frame ends at 102000. The large
    // read that follows throws and delivers nothing, so the read after healing must start at
    // 102000 even if the decoder had already got further inside the failed call.
    decoder.seek(100000);
    (void)readFrames(decoder, 2000);
    interrupt(0);
    // Past the read-ahead of the container's reader, so that the failing read really meets the source.
    EXPECT_THROW(readFrames(decoder, 200000), SourceError);
    probe->heal();
    expectFrom(102000, readFrames(decoder, 2000), "a read after a failed read");

    // Some containers seek without reading: then the read after the seek is the one that fails.
    interrupt(0);
    EXPECT_THROW(
        {
            decoder.seek(300000);
            (void)readFrames(decoder, 2000);
        },
        SourceError);
    probe->heal();
    // There is no second seek: the target of 300000 must have been remembered, whether the seek or
    // the read after it was what threw.
    expectFrom(300000, readFrames(decoder, 2000), "a read after a failed seek");

    // Up to the end, which must come as the end and not as the old failure.
    decoder.seek(frames - 5000);
    // decodeAll stops only when a read returns 0, so an exception still pending from before would
    // escape here and fail the test.
    const auto tail = decodeAll(decoder);
    ASSERT_EQ(tail[0].size(), 5000u);
    if (fixture.lossless) {
        EXPECT_TRUE(std::equal(tail[0].begin(), tail[0].end(), reference[0].end() - 5000));
    }
}

// The identifier names the codec and not the container: WAV, AIFF and CAF all give "lpcm", and
// FLAC inside Ogg gives "flac". The strings are compared whole, so the leading dot of ".mp3"
// counts. The FLAC files without a seek table run through the same seek tests as those with one.
INSTANTIATE_TEST_SUITE_P(Fixtures, AudioDecoderFormats,
                         testing::Values(DecodedFormatCase{FixtureFormat::flac16, "flac", 16},
                                         DecodedFormatCase{FixtureFormat::flac24, "flac", 24},
                                         DecodedFormatCase{FixtureFormat::flac16NoSeekTable, "flac", 16},
                                         DecodedFormatCase{FixtureFormat::flac24NoSeekTable, "flac", 24},
                                         DecodedFormatCase{FixtureFormat::wav16, "lpcm", 16},
                                         DecodedFormatCase{FixtureFormat::wav24, "lpcm", 24},
                                         DecodedFormatCase{FixtureFormat::aiff16, "lpcm", 16},
                                         DecodedFormatCase{FixtureFormat::caf16, "lpcm", 16},
                                         DecodedFormatCase{FixtureFormat::alac24, "alac", 24},
                                         DecodedFormatCase{FixtureFormat::mp3, ".mp3", std::nullopt},
                                         DecodedFormatCase{FixtureFormat::aac, "aac", std::nullopt},
                                         DecodedFormatCase{FixtureFormat::opus, "opus", std::nullopt, 48000},
                                         DecodedFormatCase{FixtureFormat::vorbis, "vorbis", std::nullopt},
                                         DecodedFormatCase{FixtureFormat::oggFlac, "flac", 16}),
                         caseName);

// Channel c holds 441 Hz times c + 1 at half scale, at most 20 µs late (the one-bit decoder's filter
// delays it by a few of its samples), with at most `noise` left besides.
void expectTone(const Samples& channels, double rate, double noise, const std::string& what) {
    for (std::size_t c = 0; c < 2; ++c) {
        // Skips the first tenth of a second, where a filter is still starting up, and fits the
        // next half second. Each channel must therefore hold at least 0.6 s. The start time is
        // passed along so that the phase is measured from the beginning of the signal: a limit of
        // 20 µs is 0.96 of a frame at 48 kHz.
        const auto from = std::size_t(rate / 10);
        const auto fit = test::fitSine(std::span(channels[c]).subspan(from, std::size_t(rate / 2)), rate,
                                       441.0 * double(c + 1), double(from) / rate);
        EXPECT_NEAR(fit.amplitude, 0.5, 0.01) << what << " channel " << c;
        EXPECT_NEAR(fit.lateSeconds, 0, 20e-6) << what << " channel " << c;
        EXPECT_LT(fit.residual, noise) << what << " channel " << c;
    }
}

// One-bit audio decodes at an eighth of its bit rate (352.8 kHz for DSD64, 1,411.2 kHz for DSD256)
// into the tone that was modulated, exactly as long as the file, and seeks land on the frame; the
// deck's resampler then takes it to the output rate.
TEST(AudioDecoder, OneBitFilesDecodeToTheirToneAtTheOutputRate) {
    const struct {
        FixtureFormat format;
        int rate;
    } rows[] = {{FixtureFormat::dsf, 352800}, {FixtureFormat::dff, 352800}, {FixtureFormat::dsf, 1411200}};
    for (const auto& row : rows) {
        const int rate = row.rate;
        // As many frames as the rate makes each fixture one second long, whichever rate the row
        // has.
        const std::int64_t frames = rate;
        SCOPED_TRACE(test::fixtureName(row.format) + " at " + std::to_string(rate));
        const auto& fixture =
            test::sharedAudioFixture({row.format, rate, 2, frames, test::FixtureSignal::sine});
        AudioDecoder decoder(openFile(fixture.path), hintFor(fixture.path));
        const auto& info = decoder.info();
        EXPECT_EQ(info.sampleRate, rate);
        EXPECT_EQ(info.channels, 2);
        EXPECT_EQ(info.bitDepth, std::nullopt);
        EXPECT_EQ(info.lengthFrames, frames);
        EXPECT_EQ(info.formatID, "dsd");
        const auto decoded = decodeAll(decoder, 10000);
        ASSERT_EQ(std::int64_t(decoded[0].size()), frames);
        // The modulator's noise, pushed above the audible band, is still there at this rate.
        expectTone(decoded, rate, 0.02, "decoded");

        // One frame covers eight bits per channel, as the rate is an eighth of the bit rate. The
        // targets take in the second frame, a window that ends on the last frame and an odd
        // position, and the samples must equal those of the continuous decode exactly.
        for (const std::int64_t target :
             {std::int64_t(176400), std::int64_t(1), frames - 3000, std::int64_t(54321)}) {
            decoder.seek(target);
            const auto got = readFrames(decoder, 3000);
            EXPECT_EQ(got[0],
                      std::vector<float>(decoded[0].begin() + target, decoded[0].begin() + target + 3000))
                << "target " << target;
        }

        constexpr double outputRate = 48000;
        DeckResampler resampler;
        resampler.prepare(decoder.processingFormat(), outputRate, 1);
        Samples output(2);
        // The resampler may hand back no buffer, for instance while it has too little input, so a
        // null pointer is skipped and not treated as the end.
        const auto keep = [&](std::unique_ptr<ScheduledBuffer> buffer) {
            if (buffer) {
                output[0].insert(output[0].end(), buffer->left.begin(), buffer->left.end());
                output[1].insert(output[1].end(), buffer->right.begin(), buffer->right.end());
            }
        };
        decoder.seek(0);
        // 8820 frames are 1200 output frames at 352.8 kHz and 300 at 1,411.2 kHz, both whole
        // numbers.
        PCMBuffer buffer(decoder.processingFormat(), 8820);
        while (decoder.read(buffer) > 0) {
            keep(resampler.convert(buffer));
        }
        // Draining comes once, after the last convert, to get out the frames the resampler still
        // holds. Without it the output could fall short of the 48000 frames expected for one
        // second.
        keep(resampler.drain());
        EXPECT_NEAR(double(output[0].size()), outputRate, 1);
        // The noise limit is a tenth of the one used before resampling, because the conversion to
        // 48 kHz must filter out the modulator's noise above the new band.
        expectTone(output, outputRate, 0.002, "resampled");
    }
}

TEST(AudioDecoder, WrongHintIsRetriedByProbing) {
    const auto& fixture = fixtureFor(FixtureFormat::flac16);
    // The bytes are FLAC but the hint says MP3. The hint may speed up opening but must not decide
    // the result, so the format found has to be the real one and the samples complete.
    AudioDecoder decoder(openFile(fixture.path), audioFileType::mp3);
    EXPECT_EQ(decoder.info().formatID, "flac");
    EXPECT_EQ(decodeAll(decoder), fixture.samples);
}

TEST(AudioDecoder, GarbageCannotBeOpened) {
    std::vector<std::uint8_t> garbage(20000);
    for (std::size_t i = 0; i < garbage.size(); ++i) {
        // A fixed pattern that repeats 0, 5, 3, 1, 6, 4, 2. No byte exceeds 6, so neither the
        // letters of a container's tag nor an MPEG sync byte can turn up by chance.
        garbage[i] = std::uint8_t(i * 131 % 7);
    }
    // Tried with a hint and without one, as a failed hint falls back to probing and both ways must
    // end in the same error.
    for (const auto hint : {audioFileType::flac, audioFileType::none}) {
        try {
            AudioDecoder decoder(std::make_shared<test::MemorySource>(garbage), hint);
            FAIL() << "garbage opened";
        } catch (const DecoderError& error) {
            EXPECT_EQ(error.errorCase(), DecoderError::Case::cannotOpen);
            EXPECT_LT(error.status(), 0);
        }
    }
    // canDecode answers false for data that makes the constructor throw, so callers can ask
    // without handling an exception.
    EXPECT_FALSE(AudioDecoder::canDecode(std::make_shared<test::MemorySource>(garbage), audioFileType::flac));
    EXPECT_TRUE(
        AudioDecoder::canDecode(openFile(fixtureFor(FixtureFormat::wav16).path), audioFileType::none));
}

// A playlist or concatenation script must not make the decoder open other files or URLs: here a WAV
// file beside it, named relative to the working folder.
TEST(AudioDecoder, RefusesContainersThatReferToOtherFiles) {
    test::TempDir dir;
    // The copied segment is a valid WAV, so a decoder that followed the reference would open
    // successfully and the test would notice. With a missing file the error would prove nothing.
    std::filesystem::copy_file(fixtureFor(FixtureFormat::wav16).path, dir / "segment.wav");
    const auto previous = std::filesystem::current_path();
    // The working folder belongs to the whole process, so it is put back at the end, before the
    // temporary folder is removed. The checks in between are EXPECT and not ASSERT, which would
    // return early and skip that.
    std::filesystem::current_path(dir.path());
    const std::string scripts[] = {
        "ffconcat version 1.0\nfile 'segment.wav'\n",
        "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\nsegment.wav\n#EXT-X-ENDLIST\n",
    };
    for (const auto& script : scripts) {
        const std::vector<std::uint8_t> bytes(script.begin(), script.end());
        EXPECT_THROW(AudioDecoder(std::make_shared<test::MemorySource>(bytes), audioFileType::none),
                     DecoderError)
            << script;
    }
    std::filesystem::current_path(previous);
}

TEST(AudioDecoder, SourceErrorsWinOverTheDecoderStatus) {
    const auto& fixture = fixtureFor(FixtureFormat::flac16);
    auto probe = std::make_shared<test::ProbeSource>(openFile(fixture.path));
    const auto length = probe->length();

    probe->failFrom(0, std::make_exception_ptr(SourceError::stalled()));
    // Opening fails on its first read. The SourceError itself must come out, and not a
    // DecoderError saying that the format is unknown, since the cause is the source and a retry
    // may work.
    EXPECT_THROW(AudioDecoder(probe, audioFileType::flac), SourceError);
    probe->heal();

    AudioDecoder decoder(probe, audioFileType::flac);
    const auto reference = decodeAll(decoder);
    decoder.seek(0);
    probe->failFrom(length / 2, std::make_exception_ptr(SourceError::stalled()));
    try {
        decodeAll(decoder);
        FAIL() << "read past a stalled source";
    } catch (const SourceError& error) {
        EXPECT_EQ(error, SourceError::stalled());
    }

    // Uses a different error from the one before, so that the check below can tell the new failure
    // from a stale one that the decoder had kept.
    probe->failFrom(0, std::make_exception_ptr(SourceError::interrupted()));
    try {
        decoder.seek(70000);
        FAIL() << "sought through an interrupted source";
    } catch (const SourceError& error) {
        EXPECT_EQ(error, SourceError::interrupted());
    }

    // Once the source works again, the failed reads leave nothing behind.
    probe->heal();
    decoder.seek(60000);
    const auto got = readFrames(decoder, 1000);
    EXPECT_EQ(got[0], std::vector<float>(reference[0].begin() + 60000, reference[0].begin() + 61000));
}

// Embedded artwork makes ID3v2 tags of hundreds of kilobytes; opening must look past them.
TEST(AudioDecoder, OpensFilesBehindALargeID3Tag) {
    for (const auto format : {FixtureFormat::mp3, FixtureFormat::flac16}) {
        const auto& fixture = fixtureFor(format);
        constexpr std::uint32_t tagSize = 600'000;
        // A tag header of ten bytes whose size is stored in four groups of seven bits, highest
        // first. 600000 becomes 0, 36, 79, 64, as 36 * 16384 + 79 * 128 + 64 = 600000.
        std::vector<std::uint8_t> bytes{'I',
                                        'D',
                                        '3',
                                        3,
                                        0,
                                        0,
                                        std::uint8_t(tagSize >> 21 & 0x7F),
                                        std::uint8_t(tagSize >> 14 & 0x7F),
                                        std::uint8_t(tagSize >> 7 & 0x7F),
                                        std::uint8_t(tagSize & 0x7F)};
        // The stored size leaves out the ten header bytes, so the audio file begins at offset
        // 600010.
        bytes.resize(10 + tagSize, 0); // padding
        const auto file = test::readFileBytes(fixture.path);
        bytes.insert(bytes.end(), file.begin(), file.end());
        // Without a hint the prober has to get past the tag by itself; with one, the reader for
        // that type is handed a file that does not start with its own data.
        for (const auto hint : {audioFileType::none, hintFor(fixture.path)}) {
            AudioDecoder decoder(std::make_shared<test::MemorySource>(bytes), hint);
            EXPECT_EQ(decoder.info().lengthFrames, fixtureFrames)
                << test::fixtureName(format) << " hint " << hint;
            EXPECT_EQ(std::int64_t(decodeAll(decoder)[0].size()), fixtureFrames) << test::fixtureName(format);
        }
    }
}

// Overwrites bytes in place and does not grow the vector, so at + size must lie within it. Size
// may be at most 4, as value has 32 bits. For example 2822400, which is 0x2B1100, is written with
// size 4 as 00 11 2B 00.
void putLittleEndian(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) {
        bytes[at + std::size_t(i)] = std::uint8_t(value >> (8 * i));
    }
}

// Where the four bytes `tag` first stand in `bytes`.
std::size_t offsetOf(const std::vector<std::uint8_t>& bytes, std::string_view tag) {
    // The offset is that of the tag itself. Callers add what they need to skip: 4 after "data"
    // reaches the chunk's size field, and 8 after "fmt " passes both the name and the size.
    const auto found = std::search(bytes.begin(), bytes.end(), tag.begin(), tag.end());
    EXPECT_NE(found, bytes.end()) << tag;
    return std::size_t(found - bytes.begin());
}

// Damage in the middle of a file costs the damaged part only; a file cut short ends where it stops.
TEST(AudioDecoder, DamagedOrTruncatedDataIsSkipped) {
    for (const auto format : {FixtureFormat::wav16, FixtureFormat::aiff16, FixtureFormat::caf16}) {
        const auto& fixture = fixtureFor(format);
        auto bytes = test::readFileBytes(fixture.path);
        bytes.resize(bytes.size() - 3); // the last frame loses three of its four bytes
        AudioDecoder decoder(std::make_shared<test::MemorySource>(bytes), hintFor(fixture.path));
        const auto decoded = decodeAll(decoder);
        Samples expected = fixture.samples;
        for (auto& channel : expected) {
            // A frame is two channels of two bytes. One leftover byte is not a frame, so 90001
            // frames become 90000 and the fragment must not show up as a wrong sample.
            channel.pop_back();
        }
        EXPECT_EQ(decoded, expected) << test::fixtureName(format);
    }

    constexpr std::int64_t frames = 441000;
    const auto& flac = test::sharedAudioFixture({FixtureFormat::flac16, 44100, 2, frames});
    auto bytes = test::readFileBytes(flac.path);
    // Replaces 16 KiB from the middle with a fixed pattern, which damages several compressed
    // blocks but leaves the header and the end of the file as they were.
    for (std::size_t i = bytes.size() / 2; i < bytes.size() / 2 + 16384; ++i) {
        bytes[i] = std::uint8_t(i * 37 + 11);
    }
    AudioDecoder decoder(std::make_shared<test::MemorySource>(bytes), audioFileType::flac);
    const auto decoded = decodeAll(decoder);
    EXPECT_GT(std::int64_t(decoded[0].size()), frames * 9 / 10) << "more than the damaged blocks was dropped";
    // Compared backwards from the end because the damaged blocks may be missing from the output,
    // which would shift the later frames against their original positions.
    EXPECT_TRUE(std::equal(decoded[0].end() - 44100, decoded[0].end(), flac.samples[0].end() - 44100))
        << "the blocks after the damage decode as they are";
}

// Linear PCM needs no index, so its length comes from its bytes when the header has none (CAF) or
// claims more than the file holds (a WAV written as a stream); seeks then land where they should.
TEST(AudioDecoder, LinearPCMLengthFollowsFromItsBytes) {
    const auto& fixture = fixtureFor(FixtureFormat::wav16);
    // The first two sizes are far beyond the file. The last is 364004 bytes, only 1000 frames more
    // than the 360004 that are there, so a plausible but wrong claim must be corrected as well.
    for (const std::uint32_t dataSize : {0xFFFFFFFFU, 0x7FFFFFF0U, std::uint32_t(fixtureFrames * 4 + 4000)}) {
        auto bytes = test::readFileBytes(fixture.path);
        putLittleEndian(bytes, offsetOf(bytes, "data") + 4, dataSize, 4);
        AudioDecoder decoder(std::make_shared<test::MemorySource>(bytes), audioFileType::wave);
        EXPECT_EQ(decoder.info().lengthFrames, fixtureFrames) << dataSize;
        decoder.seek(45678);
        EXPECT_EQ(readFrames(decoder, 100)[0],
                  std::vector<float>(fixture.samples[0].begin() + 45678, fixture.samples[0].begin() + 45778))
            << dataSize;
    }
}

// Buffers are sized from a file's rate and channel count: a header claiming absurd ones is refused
// before anything is allocated.
TEST(AudioDecoder, RefusesAbsurdRatesAndChannelCounts) {
    const auto& fixture = fixtureFor(FixtureFormat::wav16);
    const auto original = test::readFileBytes(fixture.path);
    // Points at the body of the format chunk. Within it the channel count is the two bytes at
    // offset 2 and the sample rate the four bytes at offset 4, which the edits below rely on.
    const std::size_t format = offsetOf(original, "fmt ") + 8;
    struct Edit {
        std::size_t offset;
        std::uint32_t value;
        int size;
    };
    const struct {
        const char* name;
        std::vector<Edit> edits;
    } cases[] = {
        {"2,147,483,647 Hz", {{format + 4, 2147483647U, 4}}},
        {"3,000,000 Hz", {{format + 4, 3000000, 4}}},
        {"100 Hz", {{format + 4, 100, 4}}},
        {"255 channels", {{format + 2, 255, 2}}},
        // Each is allowed alone, which one-bit audio needs, but not together.
        {"2,822,400 Hz in 64 channels", {{format + 4, 2822400, 4}, {format + 2, 64, 2}}},
    };
    for (const auto& c : cases) {
        // Starts from the untouched bytes for each case, so that the edits of one case do not
        // carry over into the next.
        auto bytes = original;
        for (const Edit& edit : c.edits) {
            putLittleEndian(bytes, edit.offset, edit.value, edit.size);
        }
        try {
            AudioDecoder decoder(std::make_shared<test::MemorySource>(bytes), audioFileType::wave);
            // ADD_FAILURE does not return, unlike FAIL, so the remaining cases still run after one
            // has opened.
            ADD_FAILURE() << c.name << " opened";
        } catch (const DecoderError& error) {
            EXPECT_EQ(error, DecoderError::unsupportedFormat()) << c.name;
        }
    }
}

// An MP3 whose encoder delay claims more than the file holds puts its first frames before the
// start: the sample arithmetic must stay defined (the sanitized build checks) and decode nothing odd.
TEST(AudioDecoder, AnMP3WithAnImpossibleDelayDecodesWithoutOverflow) {
    const auto& fixture = test::sharedAudioFixture({FixtureFormat::mp3, 44100, 2, 44100});
    auto bytes = test::readFileBytes(fixture.path);
    // The LAME tag's encoder delay: the 12 bits after "Info" + 141 bytes.
    const std::size_t delay = offsetOf(bytes, "Info") + 141;
    // Sets the upper eight of the twelve bits and leaves the lower four, which share the next
    // byte, as they are. The delay is then between 2256 and 2271 samples, and cutting the file
    // afterwards leaves less audio than that.
    bytes[delay] = 0x8D;
    bytes.resize(1861);
    AudioDecoder decoder(std::make_shared<test::MemorySource>(bytes), audioFileType::mp3);
    for (const std::int64_t target :
         {std::int64_t(0), decoder.info().lengthFrames / 2, decoder.info().lengthFrames}) {
        decoder.seek(target);
        // Only an upper limit, because a file this short may give fewer frames than it reports.
        // From the end itself the limit is 0, so nothing may come out there.
        EXPECT_LE(std::int64_t(decodeAll(decoder)[0].size()), decoder.info().lengthFrames - target);
    }
}

TEST(AudioDecoder, CloseIsIdempotentAndEndsReading) {
    AudioDecoder decoder(openFile(fixtureFor(FixtureFormat::wav16).path), audioFileType::wave);
    decoder.close();
    decoder.close();
    // The format must still be available after closing, as the buffer is made from it here.
    PCMBuffer buffer(decoder.processingFormat(), 100);
    EXPECT_EQ(decoder.read(buffer), 0);
    // A seek on a closed decoder has to be harmless: the test has no expectation on it, but an
    // exception would fail it.
    decoder.seek(10);
}

TEST(AudioDecoder, TypeHints) {
    const struct {
        const char* mime;
        const char* container;
        const char* codec;
        AudioFileTypeID expected;
    } rows[] = {
        {"AUDIO/FLAC", "", "", audioFileType::flac},
        {"audio/mpeg", "wav", "", audioFileType::mp3}, // the earlier row wins
        {"", "", "alac", audioFileType::m4a},
        {"", "", "", audioFileType::none},
        {"", "WAV", "pcm", audioFileType::wave},
        {"audio/aiff", "", "", audioFileType::aiff},
        {"", "aac", "aac", audioFileType::adts},
        {"", "m4a", "aac", audioFileType::m4a},
        {"", "ogg", "vorbis", audioFileType::ogg},
        {"", "ogg", "flac", audioFileType::ogg}, // FLAC in Ogg
        {"", "", "OPUS", audioFileType::ogg},
        {"audio/opus", "", "", audioFileType::ogg},
        {"", "", "DSD64", audioFileType::dsf},
        {"", "dff", "dsd_msbf", audioFileType::dff},
        {"", "dsf", "", audioFileType::dsf},
        {"", "asf", "wmav2", audioFileType::none},
    };
    // All three texts are printed on failure, as the rows differ in which of them are empty.
    for (const auto& row : rows) {
        EXPECT_EQ(AudioDecoder::typeHint(row.mime, row.container, row.codec), row.expected)
            << row.mime << "|" << row.container << "|" << row.codec;
    }

    const struct {
        const char* extension;
        AudioFileTypeID expected;
    } extensions[] = {
        {"FLAC", audioFileType::flac}, {"mp3", audioFileType::mp3},   {"wave", audioFileType::wave},
        {"aif", audioFileType::aiff},  {"aifc", audioFileType::aifc}, {"m4b", audioFileType::m4a},
        {"aac", audioFileType::adts},  {"caf", audioFileType::caf},   {"ogg", audioFileType::ogg},
        {"OPUS", audioFileType::ogg},  {"dsf", audioFileType::dsf},   {"dff", audioFileType::dff},
        {"wma", audioFileType::none},  {"", audioFileType::none},
    };
    for (const auto& row : extensions) {
        EXPECT_EQ(AudioDecoder::typeHintForExtension(row.extension), row.expected) << row.extension;
    }
    EXPECT_EQ(audioFileType::flac, 0x666C6163u);
}

// This build has the Ogg, DSF and DSDIFF readers and their decoders; other codec texts are not its
// to answer.
TEST(AudioDecoder, DecodesTheCodecsTheServerAlsoRenders) {
    for (const char* codec : {"opus", "Vorbis", "DSD64", "dsd_lsbf_planar"}) {
        EXPECT_TRUE(AudioDecoder::decodesCodec(codec)) << codec;
    }
    // "ds" and "vorbis2" make sure that whole names are compared and not beginnings. FLAC is
    // refused here although the decoder opens FLAC files, so false does not mean that a codec
    // cannot be decoded.
    for (const char* codec : {"flac", "", "wmav2", "ds", "vorbis2"}) {
        EXPECT_FALSE(AudioDecoder::decodesCodec(codec)) << codec;
    }
}

TEST(AudioDecoder, DurationOfInfo) {
    EXPECT_EQ((DecoderInfo{44100, 2, 16, 441000, "flac"}.duration()), 10.0);
    // A rate of 0 must give 0 seconds; dividing by it would give infinity.
    EXPECT_EQ((DecoderInfo{0, 2, 16, 441000, "flac"}.duration()), 0.0);
}

} // namespace
} // namespace lyrelle
