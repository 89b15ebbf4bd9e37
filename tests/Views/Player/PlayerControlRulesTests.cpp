/*
 * Checks the player bar's rules as plain functions, with no window and no player: most tests walk
 * a table whose rows pair inputs with the values or texts a rule must return. The rules turn
 * positions, levels, modes, tracks and decoder facts into widths, symbols and French labels. Two
 * small builders make the tracks and decoder reports that the label and download tests vary. The
 * quality texts run once per C locale, and that fixture puts the process-wide locale back after
 * each run.
 */
#include "Library/Format.hpp"
#include "Views/Common/SymbolProvider.hpp"
#include "Views/Player/CurrentDownloadRules.hpp"
#include "Views/Player/SeekBarRules.hpp"
#include "Views/Player/TrackLabelRules.hpp"
#include "Views/Player/TransportRules.hpp"
#include "Views/Player/VolumeRules.hpp"

#include <clocale>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace lyrelle {
namespace {

// NaN compares false with everything, so it slips through a clamp written as simple comparisons.
// The rows that use it pin the value a rule must fall back to.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The result is x over the width, held within 0 to 1, times the duration. For the first row that
// is 50 / 200 = 0.25, and 0.25 * 180 = 45. Raising the divisor to at least 1 keeps a bar that has
// no width yet from dividing by zero.
TEST(SeekBarRulesTest, DragValueStaysWithinTheTrack) {
    struct Case {
        double x, width, duration, expected;
    } const cases[] = {
        {50, 200, 180, 45},      // a quarter of the bar
        {250, 200, 180, 180},    // beyond the end
        {-10, 200, 180, 0},      // before the start
        {nan, 200, 180, 0},      // not a number
        {0.5, 0.25, 180, 90},    // a width under 1 divides by 1
        {3, -5, 180, 180},       // so does a negative width
        {100, 200, 0, 0.0005},   // nothing loaded: within the 1 ms floor
        {100, 200, nan, 0.0005}, // a duration that is not a number counts as the floor too
    };
    // The floor rows give 100 / 200 * 0.001 = 0.0005, which shows that the duration is raised to a
    // millisecond before the multiplication.
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(SeekBarRules::dragValue(c.x, c.width, c.duration), c.expected)
            << "x " << c.x << ", width " << c.width << ", duration " << c.duration;
    }
}

// This is the inverse of the drag rule: 45 / 180 of a 200-pixel bar is 50. With no duration, 0.2 s
// is divided by the 1 ms floor, giving 200, which the clamp brings down to the full width.
// Positions past the end, negative or NaN never draw outside the bar.
TEST(SeekBarRulesTest, PlayedWidthFollowsThePositionWithinTheBar) {
    struct Case {
        double position, duration, width, expected;
    } const cases[] = {
        {45, 180, 200, 50},   {0, 0, 200, 0}, // no track: nothing played
        {0.2, 0, 200, 200},                   // nothing loaded: any position fills the bar
        {200, 180, 200, 200}, {-3, 180, 200, 0}, {nan, 180, 200, 0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(SeekBarRules::playedWidth(c.position, c.duration, c.width), c.expected)
            << "position " << c.position << ", duration " << c.duration;
    }
}

// The layer shows for a stream strictly between nothing and practically all: 0.998 still shows
// while 0.999 already counts as complete, so a fraction that stops just short of 1 does not leave
// the layer on screen. The other kinds stay without it even at one half.
TEST(SeekBarRulesTest, OnlyAStreamStillArrivingShowsItsBufferedPart) {
    struct Case {
        std::optional<SourceKind> kind;
        double fraction;
        bool shown;
    } const cases[] = {
        {SourceKind::stream, 0.5, true},    {SourceKind::stream, 0, false},
        {SourceKind::stream, 0.999, false}, {SourceKind::stream, 1, false},
        {SourceKind::stream, 0.998, true},  {SourceKind::local, 0.5, false},
        {SourceKind::cache, 0.5, false},    {SourceKind::file, 0.5, false},
        {std::nullopt, 0.5, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SeekBarRules::showsBuffered(c.kind, c.fraction), c.shown)
            << (c.kind ? text(*c.kind) : "none") << " at " << c.fraction;
    }
}

// Seconds are cut, not rounded: 65.9 reads 1:05. Hours appear only when needed, as 3723 = 3600 + 2
// * 60 + 3 reads 1:02:03. A duration of zero is read out as such, without the floor that the drag
// arithmetic applies.
TEST(SeekBarRulesTest, AccessibleValueGivesTheShownPositionAndTheRealDuration) {
    EXPECT_EQ(SeekBarRules::accessibleValue(65.9, 3723), QStringLiteral("1:05 sur 1:02:03"));
    EXPECT_EQ(SeekBarRules::accessibleValue(0, 0), QStringLiteral("0:00 sur 0:00"));
}

// All four combinations are listed, since buffering alone must not start the spinner: a paused
// player may go on filling its buffer. Symbol and label name what a click will do, so they depend
// on playing only.
TEST(TransportRulesTest, PlayButtonShowsTheSpinnerOnlyWhilePlayingAndBuffering) {
    struct Case {
        bool playing, buffering, spinner;
        const char *symbol, *label;
    } const cases[] = {
        {true, true, true, "pause.fill", "Pause"},
        {true, false, false, "pause.fill", "Pause"},
        {false, true, false, "play.fill", "Lecture"},
        {false, false, false, "play.fill", "Lecture"},
    };
    for (const Case& c : cases) {
        const auto shown = TransportRules::transport(c.playing, c.buffering, false, RepeatMode::off);
        EXPECT_EQ(shown.showsSpinner, c.spinner) << c.playing << c.buffering;
        EXPECT_EQ(shown.playSymbol, QString::fromUtf8(c.symbol));
        EXPECT_EQ(shown.playLabel, QString::fromUtf8(c.label));
    }
}

// One repeat symbol serves both off and all, so the accent and the spoken value are what tell
// those two modes apart. Only repeating one title changes the symbol.
TEST(TransportRulesTest, ShuffleAndRepeatShowTheirModes) {
    struct Case {
        bool shuffle;
        RepeatMode repeat;
        bool shuffleAccent;
        const char* shuffleValue;
        const char* repeatSymbol;
        bool repeatAccent;
        const char* repeatValue;
    } const cases[] = {
        {false, RepeatMode::off, false, "désactivée", "repeat", false, "désactivée"},
        {true, RepeatMode::all, true, "activée", "repeat", true, "toute la file"},
        {false, RepeatMode::one, false, "désactivée", "repeat.1", true, "ce titre"},
    };
    for (const Case& c : cases) {
        const auto shown = TransportRules::transport(false, false, c.shuffle, c.repeat);
        EXPECT_EQ(shown.shuffleAccent, c.shuffleAccent);
        // The expected texts hold accented letters as UTF-8 bytes, hence the explicit decoding
        // before the comparison.
        EXPECT_EQ(shown.shuffleValue, QString::fromUtf8(c.shuffleValue));
        EXPECT_EQ(shown.repeatSymbol, QString::fromUtf8(c.repeatSymbol)) << text(c.repeat);
        EXPECT_EQ(shown.repeatAccent, c.repeatAccent) << text(c.repeat);
        EXPECT_EQ(shown.repeatValue, QString::fromUtf8(c.repeatValue)) << text(c.repeat);
    }
}

TEST(VolumeRulesTest, SpeakerFollowsTheLevelAndAClickMutesWithoutMemory) {
    struct Case {
        double volume;
        const char* symbol;
    } const cases[] = {{0, "speaker.slash.fill"},
                       {0.001, "speaker.wave.1.fill"},
                       {0.39, "speaker.wave.1.fill"},
                       {0.4, "speaker.wave.2.fill"},
                       {1, "speaker.wave.2.fill"}};
    for (const Case& c : cases) {
        EXPECT_EQ(VolumeRules::symbol(c.volume), QString::fromUtf8(c.symbol)) << c.volume;
        // A symbol name is only a string, so a typing error would compile; asking the provider
        // proves that the name can be drawn.
        EXPECT_TRUE(SymbolProvider::has(VolumeRules::symbol(c.volume)));
    }
    // The rule receives nothing but the present volume. Once that is 0 the earlier 0.25 is lost,
    // so unmuting can only return a fixed level.
    const double muted = VolumeRules::toggledMute(0.25);
    EXPECT_EQ(muted, 0);
    EXPECT_EQ(VolumeRules::toggledMute(muted), 0.8) << "back to the default, not to 0.25";
}

// Sets just the fields that the label and download rules are tested on; callers change the others
// on the copy they get.
Track track(std::string codec, std::string container, std::optional<std::int64_t> bitrate = std::nullopt) {
    Track made;
    made.id = "t1";
    made.codec = std::move(codec);
    made.container = std::move(container);
    made.bitrate = bitrate;
    return made;
}

// An empty bit depth stands for lossy formats, which have none. The format ID matters only where
// the catalogue gives no codec.
DecoderInfo decoded(double rate, std::optional<int> bitDepth, std::string formatID = "") {
    DecoderInfo info;
    info.sampleRate = rate;
    info.bitDepth = bitDepth;
    info.formatID = std::move(formatID);
    return info;
}

TEST(TrackLabelRulesTest, SourceSaysWhereTheTrackPlaysFrom) {
    using Source = TrackLabelRules::Source;
    const QString drive = QStringLiteral("internaldrive");
    const QString antenna = QStringLiteral("antenna.radiowaves.left.and.right");
    struct Case {
        std::optional<SourceKind> kind;
        bool rendition;
        std::optional<Source> expected;
    } const cases[] = {
        {SourceKind::local, false, Source{QStringLiteral("Fichier local"), drive}},
        {SourceKind::cache, false, Source{QStringLiteral("Cache local"), drive}},
        {SourceKind::stream, true, Source{QStringLiteral("Cluster · rendu AAC"), antenna}},
        {SourceKind::stream, false, Source{QStringLiteral("Cluster Quenbay"), antenna}},
        {SourceKind::file, false, Source{QStringLiteral("Fichier ouvert"), QStringLiteral("doc")}},
        {std::nullopt, false, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto shown = TrackLabelRules::source(c.kind, c.rendition);
        // Both sides are optional, so the row without a kind passes only when the rule returns no
        // source at all, not an empty one.
        EXPECT_EQ(shown, c.expected) << (c.kind ? text(*c.kind) : "none") << " " << c.rendition;
        if (shown) {
            EXPECT_TRUE(SymbolProvider::has(shown->symbol)) << shown->symbol.toStdString();
        }
    }
}

// The texts carry numbers: they must read the same whatever the C library's locale says.
class TrackLabelQualityTest : public testing::TestWithParam<const char*> {
protected:
    // setlocale returns null and changes nothing when the system lacks the locale. Skipping here
    // keeps the body from running under the wrong locale and passing without having tested
    // anything.
    void SetUp() override {
        if (!std::setlocale(LC_ALL, GetParam())) {
            GTEST_SKIP() << GetParam() << " is not installed";
        }
    }
    // The C locale belongs to the whole process, so a French one left in place would leak into the
    // tests that follow.
    void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

// A known bitrate wins over the sample rate, as in "MP3 · 129 kb/s" from 128500; without one the
// decoded rate is shown. Once decoded, the decoder's 24 bits replace the catalogue's 16. A
// rendition reads AAC whatever the track's own codec. The decimal comma is expected under both
// locales.
TEST_P(TrackLabelQualityTest, CatalogueLineUntilDecodedThenTheDecodedFacts) {
    Track flac = track("flac", "flac");
    flac.bitDepth = 16;
    flac.sampleRate = 44100;
    struct Case {
        const char* name;
        Track track;
        std::optional<DecoderInfo> info;
        bool rendition;
        std::string expected;
    } const cases[] = {
        {"not opened yet", flac, std::nullopt, false, Format::quality(flac)},
        {"bit depth and rate truncated", flac, decoded(44100.9, 24), false, "FLAC · 24 bits / 44,1 kHz"},
        {"whole kilohertz", flac, decoded(96000, 24), false, "FLAC · 24 bits / 96 kHz"},
        {"rendition of a Vorbis track", track("vorbis", "ogg", 160000), decoded(44100, std::nullopt), true,
         "AAC · 160 kb/s"},
        {"bitrate rounded half away from zero", track("mp3", "mp3", 128500), decoded(44100, std::nullopt),
         false, "MP3 · 129 kb/s"},
        {"bitrate just under the half", track("mp3", "mp3", 128499), decoded(44100, std::nullopt), false,
         "MP3 · 128 kb/s"},
        {"lossy without bitrate or bit depth", track("aac", "m4a"), decoded(48000, std::nullopt), false,
         "AAC · 48 kHz"},
        {"no codec in the catalogue: the decoder's format", track("", ""),
         decoded(88200, std::nullopt, "flac"), false, "FLAC · 88,2 kHz"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TrackLabelRules::quality(c.track, c.info, c.rendition).toStdString(), c.expected) << c.name;
    }
}

// GoogleTest accepts only letters, digits and underscores in a parameter's name, which rules out
// "fr_FR.UTF-8" itself.
INSTANTIATE_TEST_SUITE_P(Locales, TrackLabelQualityTest, testing::Values("C", "fr_FR.UTF-8"),
                         [](const auto& info) { return info.param[0] == 'C' ? "C" : "French"; });

TEST(CurrentDownloadRulesTest, ShowsNothingARingTheMarkOrTheButton) {
    using Kind = CurrentDownloadRules::Button::Kind;
    Track offered = track("flac", "flac");
    Track downloaded = offered;
    downloaded.downloadState = DownloadState::done;
    // Copied after the state is set and before the path is: this track says done but has no file,
    // and must be offered again. Moving this line below the next would make it equal to the
    // downloaded one.
    Track withoutFile = downloaded;
    downloaded.localRelativePath = "A/t1.flac";
    struct Case {
        const char* name;
        std::optional<Track> track;
        std::optional<LiveProgress> live;
        Kind kind;
        double fraction;
        const char* help;
    } const cases[] = {
        {"not loaded", std::nullopt, LiveProgress{5, 10}, Kind::none, 0, ""},
        {"a third", offered, LiveProgress{1, 3}, Kind::ring, 1.0 / 3, "Téléchargement : 33 %"},
        // Exact in integers, where a product of doubles falls one short.
        {"29 of 100", offered, LiveProgress{29, 100}, Kind::ring, 0.29, "Téléchargement : 29 %"},
        {"57 of 100", offered, LiveProgress{57, 100}, Kind::ring, 0.57, "Téléchargement : 57 %"},
        {"size unknown", offered, LiveProgress{500, 0}, Kind::ring, 0, "Téléchargement : 0 %"},
        {"more than the size", offered, LiveProgress{12, 10}, Kind::ring, 1, "Téléchargement : 100 %"},
        {"downloaded", downloaded, std::nullopt, Kind::downloaded, 0, "Téléchargé sur cet ordinateur"},
        {"done without a file", withoutFile, std::nullopt, Kind::offer, 0, "Télécharger ce titre"},
    };
    // Live progress needs a track to show at all, as the first row proves. An unknown size gives a
    // fraction of 0 rather than a division by zero, and 12 of 10 is held at 1.
    for (const Case& c : cases) {
        const auto shown = CurrentDownloadRules::button(c.track, c.live);
        EXPECT_EQ(shown.kind, c.kind) << c.name;
        EXPECT_DOUBLE_EQ(shown.fraction, c.fraction) << c.name;
        EXPECT_EQ(shown.help, QString::fromUtf8(c.help)) << c.name;
    }
}

} // namespace
} // namespace lyrelle
