/*
 * Checks the views' decision rules as plain functions, without opening a window or loading QML: a
 * test hands values to a rule and compares the state, text, number or image that comes back. Many
 * tests walk a table of rows whose last fields hold the expected result. Where a rule tries its
 * conditions in order, some rows meet several conditions at once, to pin down which one wins. The
 * tests share no state, so they can run in any order. The French texts are compared literally, so
 * rewording one in the rules means changing it here too.
 */
#include "Library/DownloadState.hpp"
#include "Views/Common/BadgeRules.hpp"
#include "Views/Common/DownloadIndicatorRules.hpp"
#include "Views/Common/FocusInView.hpp"
#include "Views/Common/Palette.hpp"
#include "Views/Common/RingRules.hpp"
#include "Views/Common/ShadowProvider.hpp"
#include "Views/Shell/BannerRules.hpp"
#include "Views/Shell/MainRules.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <set>

namespace lyrelle {
namespace {

using Kind = SidebarItem::Kind;

// The identifier stays empty except for playlist sections, so the other rows can name just their
// kind.
SidebarItem section(Kind kind, QString playlistID = {}) {
    return SidebarItem{kind, std::move(playlistID)};
}

// A view 100 high scrolled to 200, content scrollable from 0 to 500; an 8-pixel margin.
TEST(FocusInViewTest, AViewScrollsAsLittleAsItCanToShowTheFocusedSpanWithinItsRange) {
    // `top` and `bottom` are positions in the content, not in the window; `revealed` is the scroll
    // position expected afterwards.
    struct Row {
        double top, bottom, revealed;
    };
    // The view shows 200 to 300 at first. Above: 150 - 8 = 142. Below: 350 + 8 - 100 = 258. The
    // span of 200 does not fit, and aligning its bottom would hide its top, so the top wins: 250 -
    // 8 = 242. The last two are clamped to the range: 2 - 8 = -6 becomes 0, and 598 + 8 - 100 =
    // 506 becomes 500.
    const Row rows[] = {
        {220, 260, 200}, // in view: stays
        {150, 170, 142}, // above: its top comes down to the margin
        {330, 350, 258}, // below: its bottom comes up to the margin
        {250, 450, 242}, // taller than the view: its top shows
        {2, 20, 0},      // the margin goes no further than the content's start
        {590, 598, 500}, // nor past its end
    };
    for (const Row& row : rows) {
        EXPECT_DOUBLE_EQ(FocusInView::revealedY(200, 100, row.top, row.bottom, 0, 500), row.revealed)
            << row.top;
    }
}

// The text is looked at first, then the sidebar's selection, and with neither the root is home.
TEST(MainRulesTest, TheDetailRootIsTheSearchWhileTheTextHoldsMoreThanSpacesAndTabs) {
    struct Row {
        // UTF-16 literals carry the no-break and ideographic spaces of the rows unchanged; the
        // keys are plain ASCII, so Latin-1 is enough for them.
        const char16_t* searchText;
        std::optional<SidebarItem> selection;
        const char* key;
    };
    // Unicode's wide and no-break spaces count as blank like the ASCII ones, so the third row
    // falls back to its selection. The row with "x" holds both a text and a playlist, and the text
    // wins.
    const Row rows[] = {
        {u"", std::nullopt, "home"},
        {u"  ", std::nullopt, "home"},
        {u"\t \u00A0\u3000", section(Kind::albums), "albums"},
        {u" abc ", section(Kind::albums), "search"},
        {u"\n", std::nullopt, "search"}, // line breaks are not trimmed
        {u"\u00A0a\u3000", std::nullopt, "search"},
        {u"", section(Kind::home), "home"},
        {u"", section(Kind::artists), "artists"},
        {u"", section(Kind::tracks), "tracks"},
        {u"", section(Kind::favorites), "favorites"},
        {u"", section(Kind::history), "history"},
        {u"", section(Kind::downloads), "downloads"},
        {u"", section(Kind::admin), "admin"},
        {u"", section(Kind::playlist, "A"), "playlist:A"},
        {u"", section(Kind::playlist, "B"), "playlist:B"},
        {u"x", section(Kind::playlist, "A"), "search"},
    };
    for (const Row& row : rows) {
        const DetailRoot root = MainRules::detailRoot(QString::fromUtf16(row.searchText), row.selection);
        EXPECT_EQ(root.key(), QString::fromLatin1(row.key))
            << QString::fromUtf16(row.searchText).toStdString();
    }
    // The key prefixes a playlist's identifier with its kind, which keeps two playlists apart;
    // playlistID() gives the bare identifier back.
    EXPECT_EQ(MainRules::detailRoot({}, section(Kind::playlist, "A")).playlistID(), "A");
}

TEST(MainRulesTest, TheSearchPromptFollowsTheFilterFlagAndOfflineForcesIt) {
    struct Row {
        bool downloadedOnly;
        bool isOnline;
        bool filter;
        const char16_t* prompt;
    };
    // The four rows cover both flags completely: the filter is off in just one case, online
    // without the downloaded-only choice.
    const Row rows[] = {
        {false, true, false, u"Rechercher"},
        {true, true, true, u"Rechercher dans la musique téléchargée"},
        {false, false, true, u"Rechercher dans la musique téléchargée"},
        {true, false, true, u"Rechercher dans la musique téléchargée"},
    };
    for (const Row& row : rows) {
        // The computed flag, not the expected one, goes on to the prompt, so the two rules are
        // checked as the chain they form.
        const bool filter = MainRules::filterFlag(row.downloadedOnly, row.isOnline);
        EXPECT_EQ(filter, row.filter);
        EXPECT_EQ(MainRules::searchPrompt(filter), QString::fromUtf16(row.prompt));
    }
}

TEST(MainRulesTest, TheAlertCountsTheRequestedTracksWithoutPlural) {
    EXPECT_EQ(MainRules::newPlaylistMessage(0), u"0 titre(s) y seront ajoutés.");
    EXPECT_EQ(MainRules::newPlaylistMessage(3), u"3 titre(s) y seront ajoutés.");
}

TEST(MainRulesTest, OnlyLocalFilesOfADropAreKeptInDropOrder) {
    // The scheme decides, not the extension: the remote FLAC files are left out while a local .txt
    // stays. With b before a, a result sorted by name would fail.
    const QList<QUrl> dropped{QUrl("file:///music/b.flac"), QUrl("sftp://host/a.flac"),
                              QUrl("http://example.org/c.mp3"), QUrl("smb://nas/d.flac"),
                              QUrl("file:///music/a.txt")};
    EXPECT_EQ(MainRules::localFiles(dropped),
              (QList<QUrl>{QUrl("file:///music/b.flac"), QUrl("file:///music/a.txt")}));
    EXPECT_TRUE(MainRules::localFiles({}).isEmpty());
}

TEST(BannerRulesTest, TheFirstConditionThatHoldsChoosesTheOneRow) {
    using Row = BannerRules::Row;
    struct Case {
        bool rootAvailable, expired, forcedOffline, online;
        std::optional<Row> row;
    };
    // The first row meets the missing folder, the expired session and both offline conditions, and
    // the folder wins. Each following row drops the winner of the row before. In the third,
    // `online` is false as well, yet the user's own choice goes before the unreachable server.
    // std::nullopt means that no banner is due.
    const Case cases[] = {
        {false, true, true, false, Row::libraryFolderMissing},
        {true, true, true, false, Row::sessionExpired},
        {true, false, true, false, Row::offlineChosen},
        {true, false, false, false, Row::serverUnreachable},
        {true, false, false, true, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BannerRules::row(c.rootAvailable, c.expired, c.forcedOffline, c.online), c.row);
    }
    EXPECT_EQ(BannerRules::banner(Row::libraryFolderMissing).buttonTitle, "");
    EXPECT_EQ(BannerRules::banner(Row::sessionExpired).buttonTitle, "Se reconnecter");
    EXPECT_EQ(BannerRules::banner(Row::offlineChosen).symbol, "airplane");
    EXPECT_EQ(BannerRules::banner(Row::offlineChosen).buttonTitle, "Revenir en ligne");
    EXPECT_EQ(BannerRules::banner(Row::serverUnreachable).buttonTitle, "");
    EXPECT_EQ(BannerRules::banner(Row::serverUnreachable).text,
              u"Serveur injoignable : lecture de la musique téléchargée. La synchronisation reprendra toute "
              u"seule.");
}

// Either value is enough on its own, but it has to lie strictly above its limit, and a lossy codec
// gets no badge whatever its numbers.
TEST(BadgeRulesTest, HiResNeedsALosslessTrackAboveSixteenBitsOrFortyEightKilohertz) {
    struct Row {
        const char* codec;
        std::optional<std::int64_t> bitDepth, sampleRate;
        const char* label; // "" for none
    };
    // At 16 bits or 48000 Hz the track is still plain Lossless; 24 bits at 44100 Hz, or 88200 Hz
    // with an unknown depth, makes it Hi-Res. An unknown value never lifts a track, and the
    // 24-bit, 96000 Hz MP3 shows that the codec is a precondition.
    const Row rows[] = {
        {"flac", 16, 44100, "Lossless"},
        {"flac", 24, 44100, "Hi-Res"},
        {"flac", std::nullopt, 48000, "Lossless"},
        {"flac", std::nullopt, 88200, "Hi-Res"},
        {"mp3", 24, 96000, ""},
    };
    for (const Row& row : rows) {
        Track track;
        track.codec = row.codec;
        track.bitDepth = row.bitDepth;
        track.sampleRate = row.sampleRate;
        const auto badge = BadgeRules::badge(track);
        // A missing badge is turned into an empty string, so one column of the table serves both
        // outcomes.
        EXPECT_EQ(badge ? badge->label : QString(), QString::fromLatin1(row.label));
    }
    Track hiRes;
    hiRes.codec = "flac";
    hiRes.bitDepth = 24;
    EXPECT_EQ(BadgeRules::badge(hiRes)->tint, Tint::orange);
}

TEST(RingRulesTest, TheShownFractionIsCappedAtOneAndNeverBelowTwoPercent) {
    // NaN compares false with everything, so its result depends on how the clamp orders its
    // comparisons; it has to end at the floor, as zero and negative fractions do.
    const std::pair<double, double> rows[] = {
        {0, 0.02}, {-1, 0.02}, {0.5, 0.5}, {1.5, 1}, {std::numeric_limits<double>::quiet_NaN(), 0.02}};
    for (const auto& [fraction, shown] : rows) {
        EXPECT_DOUBLE_EQ(RingRules::shown(fraction), shown) << fraction;
    }
}

TEST(DownloadIndicatorRulesTest, ARunningDownloadShowsItsRingAndTruncatedPercent) {
    using DownloadIndicatorRules::indicator;
    // The stored state agrees with the live entry here and is absent in the calls below: the live
    // entry alone brings up the ring. 1 of 3 is 33.3 percent, cut to 33.
    const auto oneOfThree =
        indicator(LiveProgress{.received = 1, .total = 3}, DownloadState::downloading, false);
    EXPECT_EQ(oneOfThree.kind, DownloadIndicatorRules::Indicator::Kind::ring);
    EXPECT_DOUBLE_EQ(oneOfThree.fraction, 1.0 / 3);
    EXPECT_EQ(oneOfThree.help, u"Téléchargement : 33 %");
    // A total of zero means the size is not known; the fraction must become 0 instead of a
    // division by zero.
    const auto unknownTotal = indicator(LiveProgress{.received = 5, .total = 0}, std::nullopt, false);
    EXPECT_DOUBLE_EQ(unknownTotal.fraction, 0);
    EXPECT_EQ(unknownTotal.help, u"Téléchargement : 0 %");
    // More bytes than announced, 5 of 3, stop at a full ring and 100 percent.
    const auto overshoot = indicator(LiveProgress{.received = 5, .total = 3}, std::nullopt, false);
    EXPECT_DOUBLE_EQ(overshoot.fraction, 1);
    EXPECT_EQ(overshoot.help, u"Téléchargement : 100 %");
    // Exact in integers, where a product of doubles falls one short.
    const std::pair<LiveProgress, const char16_t*> exact[] = {
        {{.received = 29, .total = 100}, u"Téléchargement : 29 %"},
        {{.received = 57, .total = 100}, u"Téléchargement : 57 %"},
        {{.received = 99, .total = 100}, u"Téléchargement : 99 %"},
        {{.received = std::numeric_limits<std::int64_t>::max() - 1,
          .total = std::numeric_limits<std::int64_t>::max()},
         u"Téléchargement : 99 %"},
    };
    // In doubles 0.29 * 100 is 28.999..., which truncates to 28. In the last row both counts round
    // to the same double and would give 100, while multiplying by 100 first would overflow 64
    // bits.
    for (const auto& [live, help] : exact) {
        EXPECT_EQ(indicator(live, std::nullopt, false).help, help) << live.received << " of " << live.total;
    }
}

TEST(DownloadIndicatorRulesTest, WithoutALiveEntryTheStoredStateChoosesTheSymbol) {
    struct Row {
        std::optional<DownloadState> state;
        bool removedRemotely;
        const char* symbol;
        const char16_t* help;
    };
    // A stored `downloading` without a live entry reads as waiting, exactly like `queued`. The
    // removed flag changes the help of a finished download but not its symbol, and a track with no
    // stored state gets empty strings.
    const Row rows[] = {
        {DownloadState::queued, false, "arrow.down.circle.dotted", u"En attente de téléchargement"},
        {DownloadState::downloading, false, "arrow.down.circle.dotted", u"En attente de téléchargement"},
        {DownloadState::paused, false, "pause.circle", u"Téléchargement en pause"},
        {DownloadState::failed, false, "exclamationmark.circle", u"Le téléchargement a échoué"},
        {DownloadState::done, false, "arrow.down.circle.fill", u"Téléchargé sur cet ordinateur"},
        {DownloadState::done, true, "arrow.down.circle.fill", u"Sur cet ordinateur (retiré du serveur)"},
        {std::nullopt, false, "", u""},
    };
    for (const Row& row : rows) {
        const auto shown = DownloadIndicatorRules::indicator(std::nullopt, row.state, row.removedRemotely);
        EXPECT_EQ(shown.symbol, QString::fromLatin1(row.symbol));
        EXPECT_EQ(shown.help, QString::fromUtf16(row.help));
        // The ring is reserved for live progress, even where the stored state says `downloading`.
        EXPECT_NE(shown.kind, DownloadIndicatorRules::Indicator::Kind::ring);
    }
}

// WCAG's contrast ratio of `front` laid over the opaque `back`.
double contrast(const QColor& front, const QColor& back) {
    const double alpha = front.alphaF();
    // Relative luminance: the gamma-encoded sRGB components are made linear first, then weighted
    // by how bright the eye finds them.
    const auto luminance = [](double r, double g, double b) {
        const auto linear = [](double c) {
            return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
    };
    // Blends the encoded components, before they are made linear. An opaque front gives f * 1 + b
    // * 0, the front itself; the back's own alpha is not looked at.
    const auto over = [&](double f, double b) { return f * alpha + b * (1 - alpha); };
    const double lit = luminance(over(front.redF(), back.redF()), over(front.greenF(), back.greenF()),
                                 over(front.blueF(), back.blueF()));
    const double ground = luminance(back.redF(), back.greenF(), back.blueF());
    // The lighter of the two goes on top, so the ratio is at least 1 whichever colour is in front;
    // white and black give 1.05 / 0.05 = 21.
    return (std::max(lit, ground) + 0.05) / (std::min(lit, ground) + 0.05);
}

TEST(PaletteTest, EveryLevelOfTextReadsAtLeastAtFourAndAHalfToOne) {
    const Palette palette;
    // The bars are translucent over the window.
    QColor bar = palette.window;
    // contrast() expects an opaque ground, so the bar is first flattened over the window by the
    // same blend that `over` uses.
    const double barAlpha = palette.barMaterial.alphaF();
    bar.setRgbF(palette.barMaterial.redF() * barAlpha + palette.window.redF() * (1 - barAlpha),
                palette.barMaterial.greenF() * barAlpha + palette.window.greenF() * (1 - barAlpha),
                palette.barMaterial.blueF() * barAlpha + palette.window.blueF() * (1 - barAlpha));
    const struct {
        const char* name;
        QColor colour;
    } texts[] = {{"text", palette.text}, {"secondary", palette.secondary}, {"tertiary", palette.tertiary}};
    // 4.5 is WCAG's AA minimum for text of normal size. A change to the window or bar colour can
    // break it just as a change to a text colour can.
    for (const auto& each : texts) {
        EXPECT_GE(contrast(each.colour, palette.window), 4.5) << each.name << " on the window";
        EXPECT_GE(contrast(each.colour, bar), 4.5) << each.name << " on a bar";
    }
    // Each level still reads lighter than the one above it.
    EXPECT_GT(contrast(palette.text, palette.window), contrast(palette.secondary, palette.window));
    EXPECT_GT(contrast(palette.secondary, palette.window), contrast(palette.tertiary, palette.window));
}

TEST(ShadowTest, TheNinePatchFadesOutFromTheShapeOverTwiceItsBlur) {
    const QImage shadow = ShadowProvider::shadow(8, 10);
    // Stops the test on a wrong size, since the pixels read below are placed for an image of 65 by
    // 65.
    ASSERT_EQ(shadow.size(), QSize(65, 65)) << "2 × (2 × 8 + 16) + 1";
    // (65 - 1) / 2 = 32, the exact centre, because the side is odd.
    const int middle = 32;
    EXPECT_EQ(qAlpha(shadow.pixel(middle, middle)), 255);
    EXPECT_EQ(qAlpha(shadow.pixel(0, middle)), 0) << "the outer edge";
    EXPECT_EQ(qAlpha(shadow.pixel(0, 0)), 0) << "the corner";
    // From the outer edge to the middle the shadow darkens step by step, with no hard edge.
    std::set<int> levels;
    // Walks the left half of the middle row, comparing a pixel with its left neighbour, hence the
    // start at 1. A jump of more than 64 out of 255 counts as a hard edge.
    for (int x = 1; x <= middle; ++x) {
        EXPECT_GE(qAlpha(shadow.pixel(x, middle)), qAlpha(shadow.pixel(x - 1, middle))) << x;
        EXPECT_LE(qAlpha(shadow.pixel(x, middle)) - qAlpha(shadow.pixel(x - 1, middle)), 64) << x;
        levels.insert(qAlpha(shadow.pixel(x, middle)));
    }
    // The loop alone would accept a coarse staircase such as 0, 64, 128, 192, 255; asking for ten
    // different levels rules that out.
    EXPECT_GE(levels.size(), 10u);
    // Without blur: the shape itself.
    EXPECT_GE(qAlpha(ShadowProvider::shadow(0, 4).pixel(4, 0)), 240);
}

} // namespace
} // namespace lyrelle
