/*
 * Compares the text that Format gives for durations, byte counts, codec names, sample rates and
 * quality lines with exact expected strings. Each kind has a table of inputs and results in its
 * own function, and the failing input is printed when a row doesn't match. One function runs the
 * six tables in turn, and two tests call it, the second after switching the process to a French
 * locale, so the same strings must come out of both.
 */
#include "Library/Format.hpp"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace lyrelle {
namespace {

using std::chrono::milliseconds;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// An absent bit depth or bitrate means the figure is unknown, and the quality rows expect a stored
// 0 to read the same way. Fields not set here keep the defaults of Track.
Track track(std::string codec, std::string container, std::optional<std::int64_t> bits,
            std::optional<std::int64_t> rate, std::optional<std::int64_t> bitrate = std::nullopt) {
    Track result;
    result.codec = std::move(codec);
    result.container = std::move(container);
    result.bitDepth = bits;
    result.sampleRate = rate;
    result.bitrate = bitrate;
    return result;
}

// Seconds are cut, not rounded (59.9 stays 0:59), and minutes are padded to two digits only behind
// an hour. NaN and both infinities give the placeholder, while finite negatives count as zero.
void expectDurations() {
    const struct {
        double seconds;
        const char* expected;
    } rows[] = {
        {0, "0:00"},
        {59.9, "0:59"},
        {60, "1:00"},
        {3599.99, "59:59"},
        {3600, "1:00:00"},
        {3725, "1:02:05"},
        {36000, "10:00:00"},
        {nan, "–:––"},
        {inf, "–:––"},
        {-inf, "–:––"},
        {-0.5, "0:00"},
        {-7200, "0:00"},
        {1e300, "2501999792983:36:32"}, // clamped at 2^53 seconds
    };
    for (const auto& row : rows) {
        EXPECT_EQ(Format::duration(row.seconds), row.expected) << row.seconds;
    }
    // The overload for milliseconds must cut as well: 59999 ms is 59.999 s and may not read 1:00.
    EXPECT_EQ(Format::duration(milliseconds(3725000)), "1:02:05");
    EXPECT_EQ(Format::duration(milliseconds(59999)), "0:59");
}

// Minutes are cut, with 1 as the floor: 3599999 ms reads 59 min, while 0 and -5 read 1 min. Hours
// are neither grouped nor turned into days: 36000000000 / 3600000 = 10000.
void expectLongDurations() {
    const struct {
        std::int64_t ms;
        const char* expected;
    } rows[] = {
        {0, "1 min"},           {20000, "1 min"},    {59999, "1 min"},
        {120000, "2 min"},      {3599999, "59 min"}, {3600000, "1 h 0 min"},
        {7260000, "2 h 1 min"}, {-5, "1 min"},       {36000000000, "10000 h 0 min"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(Format::longDuration(row.ms), row.expected) << row.ms;
    }
}

// Units of 1000; Ko without decimals, Mo with up to one, Go and To with up to two; the largest unit
// whose rounded figure stays below 1000; a no-break space before the unit.
void expectBytes() {
    // The unit is settled after rounding: 999499 rounds to 999 Ko, but 999500 would round to 1000
    // Ko and so moves up to 1 Mo. Counts from 1 to 499 are raised to 1 Ko, which keeps "Zéro" for
    // zero and negatives. To has no unit above it, so its figure grows and is grouped with U+202F.
    const struct {
        std::int64_t count;
        const char* expected;
    } rows[] = {
        {0, "Zéro Ko"},
        {-1, "Zéro Ko"},
        {1, "1\u00A0Ko"},
        {499, "1\u00A0Ko"},
        {1499, "1\u00A0Ko"},
        {1500, "2\u00A0Ko"},
        {999499, "999\u00A0Ko"},
        {999500, "1\u00A0Mo"},
        {1000000, "1\u00A0Mo"},
        {1500000, "1,5\u00A0Mo"},
        {12345678, "12,3\u00A0Mo"},
        {999949999, "999,9\u00A0Mo"},
        {999950000, "1\u00A0Go"},
        {1234567890, "1,23\u00A0Go"},
        {1205000000, "1,21\u00A0Go"},
        {2000000000, "2\u00A0Go"},
        {1500000000000, "1,5\u00A0To"},
        {1234567890123456, "1\u202F234,57\u00A0To"},
        {std::numeric_limits<std::int64_t>::max(), "9\u202F223\u202F372,04\u00A0To"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(Format::bytes(row.count), row.expected) << row.count;
    }
}

// Matching ignores case. PCM takes its name from the container: AIFF-C and x-aiff give AIFF, and
// an empty container falls back to WAV, even for pcm_s16be.
void expectCodecNames() {
    const struct {
        const char* codec;
        const char* container;
        const char* expected;
    } rows[] = {
        {"flac", "flac", "FLAC"},    {"ALAC", "m4a", "ALAC"},
        {"mp3", "mp3", "MP3"},       {"aac", "mp4", "AAC"},
        {"vorbis", "ogg", "Vorbis"}, {"OPUS", "ogg", "Opus"},
        {"pcm_s16le", "wav", "WAV"}, {"PCM_S24LE", "AIFF-C", "AIFF"},
        {"pcm_s16be", "", "WAV"},    {"pcm_f32be", "x-aiff", "AIFF"},
        {"DSD64", "dsf", "DSD"},     {"wavpack", "wv", "WAVPACK"},
        {"ape", "", "APE"},          {"", "", ""},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(Format::codecName(row.codec, row.container), row.expected) << row.codec;
    }
}

// The decimal goes only when the rate is a whole number of kilohertz: 11025 Hz is 11.025 kHz and
// keeps its zero as 11,0, while 48000 reads 48.
void expectSampleRates() {
    const struct {
        std::int64_t hertz;
        const char* expected;
    } rows[] = {
        {22050, "22,1 kHz"}, {0, "0 kHz"},        {44100, "44,1 kHz"}, {48000, "48 kHz"},
        {88200, "88,2 kHz"}, {192000, "192 kHz"}, {11025, "11,0 kHz"}, {352800, "352,8 kHz"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(Format::sampleRate(row.hertz), row.expected) << row.hertz;
    }
}

void expectQualityLines() {
    const struct {
        Track track;
        // Rows marked lossless show bit depth and sample rate; the others show the bitrate,
        // rounded (128500 gives 129), or the sample rate when the bitrate is absent or 0.
        const char* quality;
        bool lossless;
        // Needs a lossless row with more than 16 bits or more than 48 kHz: 16 / 88200 passes by
        // its rate, 24 / 44100 by its depth, and 16 / 48000 by neither.
        bool hiRes;
    } rows[] = {
        {track("flac", "flac", 24, 96000), "FLAC · 24 bits / 96 kHz", true, true},
        {track("flac", "flac", std::nullopt, std::nullopt), "FLAC", true, false},
        {track("flac", "flac", 0, 44100), "FLAC · 44,1 kHz", true, false},
        {track("alac", "m4a", 16, 48000), "ALAC · 16 bits / 48 kHz", true, false},
        {track("flac", "flac", 16, 88200), "FLAC · 16 bits / 88,2 kHz", true, true},
        {track("flac", "flac", 24, 44100), "FLAC · 24 bits / 44,1 kHz", true, true},
        {track("PCM_S24LE", "AIFF-C", 24, 44100), "AIFF · 24 bits / 44,1 kHz", true, true},
        {track("mp3", "mp3", std::nullopt, 44100, 320000), "MP3 · 320 kb/s", false, false},
        {track("mp3", "mp3", 24, 96000, 128500), "MP3 · 129 kb/s", false, false},
        {track("aac", "mp4", std::nullopt, 44100, 0), "AAC · 44,1 kHz", false, false},
        {track("opus", "ogg", std::nullopt, std::nullopt, std::nullopt), "Opus", false, false},
        {track("wavpack", "wv", 24, 96000, 900000), "WAVPACK · 900 kb/s", false, false},
        {track("DSD128", "dsf", 1, 5644800), "DSD · 5644,8 kHz", false, false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(Format::quality(row.track), row.quality) << row.quality;
        EXPECT_EQ(Format::isLossless(row.track), row.lossless) << row.quality;
        EXPECT_EQ(Format::isHiRes(row.track), row.hiRes) << row.quality;
    }
}

void expectAllTables() {
    expectDurations();
    expectLongDurations();
    expectBytes();
    expectCodecNames();
    expectSampleRates();
    expectQualityLines();
}

TEST(Format, Tables) {
    expectAllTables();
}

// The application runs under the user's locale; no text may change with it.
TEST(Format, TablesUnderAFrenchLocale) {
    // A null result means the locale isn't installed and nothing was changed. Both macros below
    // return from the test, so the tables don't run under the wrong locale.
    if (!std::setlocale(LC_ALL, "fr_FR.UTF-8")) {
        const char* ci = std::getenv("CI");
        if (ci && std::string(ci) == "true") {
            FAIL() << "locale fr_FR.UTF-8 missing: scripts/deps generates it";
        }
        GTEST_SKIP() << "locale fr_FR.UTF-8 not installed";
    }
    expectAllTables();
    // The locale belongs to the whole process, so it is put back for later tests. A failed EXPECT
    // doesn't leave the function, so this line is still reached.
    std::setlocale(LC_ALL, "C");
}

} // namespace
} // namespace lyrelle
