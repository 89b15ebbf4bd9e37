/*
 * Pins down the home page's decisions as plain functions: greeting, summary line, which content to
 * show and which album sections appear. Each test feeds HomeRules a table of literal inputs, among
 * them the values on either side of a boundary, and compares the exact result. No page or store is
 * needed, so time, zone and connection are simply arguments.
 */
#include "Library/Format.hpp"
#include "Views/Library/Home/HomeRules.hpp"

#include <QDateTime>
#include <gtest/gtest.h>

namespace lyrelle {
namespace {

using HomeRules::Content;

// The date is fixed and the hour is read in the given zone, so the same hour and minute mean
// different instants in London and Paris.
Timestamp at(int hour, int minute, const QTimeZone& zone) {
    return Timestamp{double(QDateTime(QDate(2026, 3, 14), QTime(hour, minute), zone).toSecsSinceEpoch())};
}

TEST(HomeRulesTest, TheGreetingFollowsTheLocalHourAndTheFirstWordOfTheName) {
    const QTimeZone paris("Europe/Paris");
    const std::optional<Account> anne = Account{.displayName = "Anne Marie"};
    // The rows sit on both sides of each change: 04:59 and 05:00, 11:59 and 12:00, 17:59 and
    // 18:00, plus both ends of the day.
    const struct {
        int hour, minute;
        const char* greeting;
    } hours[] = {
        {0, 0, "Bonne nuit, Anne"}, {4, 59, "Bonne nuit, Anne"},     {5, 0, "Bonjour, Anne"},
        {11, 59, "Bonjour, Anne"},  {12, 0, "Bon après-midi, Anne"}, {17, 59, "Bon après-midi, Anne"},
        {18, 0, "Bonsoir, Anne"},   {23, 59, "Bonsoir, Anne"},
    };
    for (const auto& row : hours) {
        EXPECT_EQ(HomeRules::greeting(at(row.hour, row.minute, paris), paris, anne),
                  QString::fromUtf8(row.greeting))
            << row.hour << ":" << row.minute;
    }

    // The hour is the local one: 04:30 in London is 05:30 in Paris.
    const Timestamp dawn = at(4, 30, QTimeZone("Europe/London"));
    EXPECT_EQ(HomeRules::greeting(dawn, QTimeZone("Europe/London"), std::nullopt), "Bonne nuit");
    // Without an account the comma goes together with the name.
    EXPECT_EQ(HomeRules::greeting(dawn, paris, std::nullopt), "Bonjour");

    // Leading spaces are skipped before the first word is taken, and a name that is empty or all
    // spaces counts as no name.
    const struct {
        std::optional<Account> account;
        const char* greeting;
    } names[] = {
        {Account{.displayName = "  Anne"}, "Bonsoir, Anne"},
        {Account{.displayName = "Jean-Luc  Picard "}, "Bonsoir, Jean-Luc"},
        // Only the space splits.
        {Account{.displayName = "Anne\tMarie"}, "Bonsoir, Anne\tMarie"},
        {Account{.displayName = ""}, "Bonsoir"},
        {Account{.displayName = "   "}, "Bonsoir"},
        {std::nullopt, "Bonsoir"},
    };
    for (const auto& row : names) {
        // 20:00 keeps the first part constant, so a difference can only come from the name.
        EXPECT_EQ(HomeRules::greeting(at(20, 0, paris), paris, row.account), QString::fromUtf8(row.greeting));
    }
}

TEST(HomeRulesTest, TheSummaryNamesTheDownloadsOnlyFromOneTrackOn) {
    EXPECT_EQ(HomeRules::summary({}), "0 albums · 0 titres · 0 artistes");
    // The bytes alone do not bring up the download part: downloadedTracks is 0 here, so the 5000
    // bytes are ignored.
    EXPECT_EQ(HomeRules::summary({.artists = 1, .albums = 1, .tracks = 1, .downloadedBytes = 5000}),
              "1 albums · 1 titres · 1 artistes");
    const LibraryStats downloaded{
        .artists = 3, .albums = 12, .tracks = 12345, .downloadedTracks = 1, .downloadedBytes = 34500000};
    // The size comes from Format::bytes, so this test fixes its place in the line and not its
    // format. 12345 is written without a thousands separator.
    EXPECT_EQ(HomeRules::summary(downloaded),
              "12 albums · 12345 titres · 3 artistes · 1 sur cet ordinateur (" +
                  QString::fromStdString(Format::bytes(34500000)) + ")");
}

TEST(HomeRulesTest, AnEmptyLibraryShowsTheFirstSyncOrAnEmptyStateOnceLoaded) {
    // The conditions take effect in a fixed order: not loaded or some tracks give the library,
    // then a running sync gives firstSync, then being offline gives neverSynced. The last sync is
    // consulted only after that, to choose between empty and firstSync.
    const struct {
        bool loaded;
        std::int64_t tracks;
        bool syncing, online, hasLastSync;
        Content content;
        const char* what;
    } cases[] = {
        {false, 0, true, true, false, Content::library, "before the first load: the sections, with zeros"},
        {true, 5, true, true, false, Content::library, "a library with tracks"},
        {true, 0, false, true, false, Content::firstSync, "online, never synchronised"},
        {true, 0, true, true, true, Content::firstSync, "a sync runs"},
        {true, 0, true, false, false, Content::firstSync, "a sync runs offline"},
        {true, 0, false, true, true, Content::empty, "online after a completed sync"},
        {true, 0, false, false, true, Content::neverSynced, "offline, an earlier sync is not consulted"},
        {true, 0, false, false, false, Content::neverSynced, "offline, never synchronised"},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(HomeRules::content(row.loaded, row.tracks, row.syncing, row.online, row.hasLastSync),
                  row.content)
            << row.what;
    }
}

TEST(HomeRulesTest, TheAlbumSectionsFollowTheToggleAndTheConnection) {
    // One combination out of four, online with the toggle off, shows recent additions and a
    // separate shelf. In the other three the first section already lists downloaded music, so the
    // shelf would repeat it.
    const struct {
        bool downloadedOnly, online;
        const char* title;
        bool downloadedShelf;
    } cases[] = {
        {false, true, "Ajouts récents", true},
        {true, true, "Sur cet ordinateur", false},
        {false, false, "Sur cet ordinateur", false},
        {true, false, "Sur cet ordinateur", false},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(HomeRules::recentAlbumsTitle(row.downloadedOnly, row.online), QString::fromUtf8(row.title));
        EXPECT_EQ(HomeRules::showsDownloadedShelf(true, row.downloadedOnly, row.online), row.downloadedShelf);
        // With false as its first argument the shelf stays hidden in all four combinations.
        EXPECT_FALSE(HomeRules::showsDownloadedShelf(false, row.downloadedOnly, row.online));
    }
    // The word stays plural even for 1, unlike the album count on the artist pages.
    EXPECT_EQ(HomeRules::playlistCount(1), "1 titres");
    EXPECT_EQ(HomeRules::playlistCount(0), "0 titres");
}

} // namespace
} // namespace lyrelle
