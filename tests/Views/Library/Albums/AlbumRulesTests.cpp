/*
 * Checks the texts, states and menu entries derived from an album's fields, and the column
 * arithmetic of the grid, with plain values instead of a store or a window. Cases with several
 * inputs are tables walked by one loop, and each failure prints its row's input. Menu entries are
 * addressed by position, so changing the menu's order affects several tests here and the page
 * tests that trigger entries by the same numbers.
 */
#include "Views/Common/AdaptiveGrid.hpp"
#include "Views/Library/Albums/AlbumMenuBuilder.hpp"
#include "Views/Library/Albums/AlbumRules.hpp"

#include <gtest/gtest.h>

namespace lyrelle {
namespace {

using AlbumMenuBuilder::Action;
using AlbumMenuBuilder::Entry;
using AlbumDownloads = AlbumRules::DownloadState;

// Only the two counts vary. The year and favorite fields keep their defaults, which the tests
// below rely on for a subtitle without a year and for the "Ajouter aux favoris" title.
Album album(std::int64_t trackCount, std::int64_t downloadedCount) {
    return {.id = "al1",
            .title = "Titre",
            .artistID = "ar1",
            .artistName = "Artiste",
            .trackCount = trackCount,
            .downloadedCount = downloadedCount};
}

// At least as many downloads as tracks means full, so 4 of 3 is full, but an album of 0 tracks
// with 2 downloads stays partial and 0 of 0 is none. The menu follows the state: a full album
// offers removal, a partial one still offers the download.
TEST(AlbumRulesTest, TheCountsGiveTheBadgeItsHelpAndTheMenusDownloadItem) {
    struct Row {
        std::int64_t tracks;
        std::int64_t downloaded;
        AlbumDownloads state;
        const char* symbol;
        const char* help;
        const char* menuItem;
        bool destructive;
    };
    const Row rows[] = {
        {12, 12, AlbumDownloads::full, "arrow.down.circle.fill", "Album téléchargé",
         "Supprimer le téléchargement", true},
        {12, 5, AlbumDownloads::partial, "arrow.down.circle", "5 titres sur 12 téléchargés",
         "Télécharger l’album", false},
        {12, 0, AlbumDownloads::none, "", "0 titres sur 12 téléchargés", "Télécharger l’album", false},
        // Tracks the store counted as downloaded on an album it holds none of: partly, not fully.
        {0, 2, AlbumDownloads::partial, "arrow.down.circle", "2 titres sur 0 téléchargés",
         "Télécharger l’album", false},
        {0, 0, AlbumDownloads::none, "", "0 titres sur 0 téléchargés", "Télécharger l’album", false},
        {3, 4, AlbumDownloads::full, "arrow.down.circle.fill", "Album téléchargé",
         "Supprimer le téléchargement", true},
    };
    for (const Row& row : rows) {
        const Album shown = album(row.tracks, row.downloaded);
        const std::string what = std::to_string(row.downloaded) + "/" + std::to_string(row.tracks);
        EXPECT_EQ(AlbumRules::downloadState(shown), row.state) << what;
        EXPECT_EQ(AlbumRules::badgeSymbol(AlbumRules::downloadState(shown)), QString::fromUtf8(row.symbol))
            << what;
        EXPECT_EQ(AlbumRules::badgeHelp(shown), QString::fromUtf8(row.help)) << what;
        // Entry 4 comes after three play entries and a separator. If the menu were shorter, at()
        // would throw and fail the test instead of reading past the end.
        const Entry download = AlbumMenuBuilder::build(shown, {}).at(4);
        EXPECT_EQ(download.title, QString::fromUtf8(row.menuItem)) << what;
        EXPECT_EQ(download.destructive, row.destructive) << what;
        // The destructive flag also decides the expected action: removal is unpin, every other row
        // is pin.
        EXPECT_EQ(download.action, row.destructive ? Action::unpin : Action::pin) << what;
    }
}

TEST(AlbumRulesTest, TheSubtitleAddsTheYearOnlyWhenKnown) {
    Album shown = album(1, 0);
    EXPECT_EQ(AlbumRules::subtitle(shown), "Artiste");
    shown.year = 1977;
    EXPECT_EQ(AlbumRules::subtitle(shown), "Artiste · 1977");
    // Checked with the year already set, which shows that the year stays out of the accessible
    // name.
    EXPECT_EQ(AlbumRules::accessibleName(shown), "Titre, Artiste");
}

// Matching is case-sensitive: "year" gives its own order, while "Year" falls back to artist.
TEST(AlbumRulesTest, AStoredOrderNamingNoCaseSortsByArtist) {
    const std::pair<const char*, AlbumSort> rows[] = {
        {"artist", AlbumSort::artist}, {"title", AlbumSort::title}, {"year", AlbumSort::year},
        {"recent", AlbumSort::recent}, {"", AlbumSort::artist},     {"Year", AlbumSort::artist},
    };
    for (const auto& [raw, sort] : rows) {
        EXPECT_EQ(AlbumRules::sort(QString::fromUtf8(raw)), sort) << raw;
    }
}

TEST(AlbumRulesTest, ThePageSubtitleAndEmptyTexts) {
    EXPECT_EQ(AlbumRules::pageSubtitle(false, 3), "");
    EXPECT_EQ(AlbumRules::pageSubtitle(true, 0), "0 albums");
    EXPECT_EQ(AlbumRules::pageSubtitle(true, 1), "1 albums") << "no singular form";
    EXPECT_EQ(AlbumRules::pageSubtitle(true, 100000), "100000 albums");

    EXPECT_EQ(AlbumRules::emptyTexts(true).title, "Aucun album téléchargé");
    EXPECT_EQ(AlbumRules::emptyTexts(true).message,
              "Téléchargez un album pour l’écouter sans connexion : ouvrez-le et choisissez « Télécharger "
              "l’album ».");
    EXPECT_EQ(AlbumRules::emptyTexts(false).title, "Aucun album");
    EXPECT_EQ(AlbumRules::emptyTexts(false).message, "");
}

// With a minimum of 160 and gaps of 20, n columns need n × 160 + (n − 1) × 20, so 700 holds four
// and 699 only three. The width left after the gaps is then shared out: 1000 holds five, and (1000
// − 80) / 5 = 184. At 870 the share would be 202.5, so the maximum of 200 applies.
TEST(AdaptiveGridTest, ColumnsOfAtLeastTheMinimumWidenedUpToTheMaximum) {
    struct Row {
        double width;
        int columns;
        double columnWidth;
    };
    const Row rows[] = {
        {700, 4, 160},  // 4 × 160 + 3 × 20 exactly
        {699, 3, 200},  // 3 columns would be 219.67: capped, 59 left over
        {870, 4, 200},  // capped
        {1000, 5, 184}, // widened
        {100, 1, 100},  // narrower than the minimum: one column of the whole width
        {0, 1, 0},
    };
    for (const Row& row : rows) {
        const AdaptiveGrid::Layout layout = AdaptiveGrid::layout(row.width, 160, 200, 20);
        EXPECT_EQ(layout.columns, row.columns) << row.width;
        EXPECT_DOUBLE_EQ(layout.columnWidth, row.columnWidth) << row.width;
    }
}

TEST(AlbumMenuBuilderTest, AFavouriteAlbumsMenuInOrder) {
    Album favourite = album(12, 5);
    favourite.favorite = true;
    const std::vector<Entry> entries = AlbumMenuBuilder::build(favourite, {});
    const std::vector<Entry> expected{
        {.title = "Lire", .action = Action::play},
        {.title = "Lecture aléatoire", .action = Action::shuffle},
        {.title = "Lire ensuite", .action = Action::playNext},
        {.kind = Entry::Kind::separator},
        {.title = "Télécharger l’album", .action = Action::pin},
        {.title = "Retirer des favoris", .action = Action::toggleFavorite},
        // No playlists: the submenu is there, empty, and offers no new playlist.
        {.kind = Entry::Kind::submenu, .title = "Ajouter à une liste"},
        {.kind = Entry::Kind::separator},
        {.title = "Afficher l’artiste", .action = Action::showArtist, .target = "ar1"},
    };
    // Comparing the whole vectors makes an added, missing or moved entry fail, not just a changed
    // title.
    EXPECT_EQ(entries, expected);
}

TEST(AlbumMenuBuilderTest, TheSubmenuListsEveryPlaylistInOrder) {
    // "Soir" comes first although its id and its name both sort after those of "Matin", so a
    // builder that sorted the playlists would fail.
    const std::vector<Playlist> playlists{{.id = "p2", .name = "Soir"}, {.id = "p1", .name = "Matin"}};
    const std::vector<Entry> entries = AlbumMenuBuilder::build(album(1, 0), playlists);
    EXPECT_EQ(entries.at(5).title, "Ajouter aux favoris");
    const std::vector<Entry> expected{
        {.title = "Soir", .action = Action::addToPlaylist, .target = "p2"},
        {.title = "Matin", .action = Action::addToPlaylist, .target = "p1"},
    };
    EXPECT_EQ(entries.at(6).children, expected);
}

} // namespace
} // namespace lyrelle
