/*
 * Checks the rules behind the admin album list and the album editor, and the list model that
 * filters loaded albums. For the list, each album yields a key and the filter picks row numbers
 * from those keys. For the editor, an album fills the text fields, the year text is parsed, and
 * fields and year are compared with the album to give the update to send, if any. Most cases stand
 * in tables, and a failing row prints its input or label.
 */
#include "Views/Admin/AdminAlbumRules.hpp"
#include "Views/Admin/AdminAlbumsListModel.hpp"
#include "Views/Admin/AlbumEditorRules.hpp"

#include <gtest/gtest.h>

namespace lyrelle {
namespace {

// Every album gets 12 tracks, the number that the expected detail lines and the delete action
// show.
Album albumOf(std::string title, std::string artist, std::optional<std::int64_t> year = std::nullopt,
              std::optional<std::string> genre = std::nullopt) {
    Album album;
    // Built before `title` is moved from on the next line. Albums with the same title share an id.
    album.id = "al-" + title;
    album.title = std::move(title);
    album.artistName = std::move(artist);
    album.year = year;
    album.genre = std::move(genre);
    album.trackCount = 12;
    return album;
}

// Keys stand in album order, so the numbers in `shown` are positions in `albums`. Case, accents
// and full-width forms must not matter: "ÉTÉ IND" finds "Été indien" and "wide" finds "ＷＩＤＥ".
TEST(AdminAlbumFilterTest, KeepsTheAlbumsWhoseTitleAndArtistHoldTheFilterFolded) {
    const std::vector<Album> albums{albumOf("Été indien", "Joe", 1975, "Pop"),
                                    albumOf("Nuit blanche", "Orchestre du Nord", 2001, "Jazz"),
                                    albumOf("ＷＩＤＥ", "Ａｒｔｉｓｔ")};
    std::vector<std::string> keys;
    for (const Album& album : albums) {
        keys.push_back(AdminAlbumRules::filterKey(album));
    }
    struct Row {
        const char* filter;
        std::vector<std::size_t> shown;
    };
    // An empty filter shows everything but three spaces show nothing, so the two cannot be treated
    // alike. "joe x" shows that the whole filter must be found, not just its first word.
    const Row rows[] = {
        {"", {0, 1, 2}},
        // Spaces only normalise to nothing, which matches no album.
        {"   ", {}},
        {"ete", {0}},
        {"ÉTÉ IND", {0}},
        // From the title into the artist.
        {"blanche orch", {1}},
        {"wide", {2}},
        // Neither the genre nor the year takes part.
        {"jazz", {}},
        {"1975", {}},
        {"joe x", {}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(AdminAlbumRules::shownRows(QString::fromUtf8(row.filter), keys), row.shown) << row.filter;
    }
    // An empty first argument gives no match, although the empty filter above shows all three
    // albums.
    EXPECT_FALSE(AdminAlbumRules::matches("", "anything"));
}

TEST(AdminAlbumFilterTest, TheModelFiltersTheLoadedAlbumsInTheirOrderAndKeepsTheFilterAcrossLoads) {
    AdminAlbumsListModel model;
    // Set before anything is loaded, so `setLoaded` has to apply a filter already in place.
    model.setFilter(QStringLiteral("nuit"));
    model.setLoaded(AdminAlbumsListModel::withKeys(
        {albumOf("Nuit A", "x"), albumOf("Jour", "y"), albumOf("Nuit B", "z")}));
    // Asserted, because the next line dereferences the second shown album.
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.album(1)->title, "Nuit B");
    // Positions count shown rows, not loaded albums: 2 is past the end here although three albums
    // are loaded.
    EXPECT_EQ(model.album(2), nullptr);
    model.setFilter({});
    EXPECT_EQ(model.rowCount(), 3);
    // "Jour", hidden until now, comes back in its loaded place between the other two.
    EXPECT_EQ(model.data(model.index(1), AdminAlbumsListModel::titleRole).toString(), "Jour");
}

TEST(AdminAlbumDetailTest, JoinsArtistYearGenreAndTrackCount) {
    EXPECT_EQ(AdminAlbumRules::detailLine(albumOf("A", "Joe", 1999, "Jazz")),
              "Joe · 1999 · Jazz · 12 titres");
    EXPECT_EQ(AdminAlbumRules::detailLine(albumOf("A", "Joe")),
              "Joe · année inconnue · sans genre · 12 titres");
    // An empty genre reads the same as a missing one.
    EXPECT_EQ(AdminAlbumRules::detailLine(albumOf("A", "Joe", 1999, "")),
              "Joe · 1999 · sans genre · 12 titres");
}

// The result has two levels: a held `Year{}` means that the field is blank, which is accepted,
// while `nullopt` means that the text is refused. Merging them would make a typing error look like
// a cleared year.
TEST(AlbumEditorYearTest, TakesASignedASCIIYearFrom1000To2999) {
    using AlbumEditorRules::Year;
    struct Row {
        const char* text;
        std::optional<Year> year;
    };
    // The range applies to the value, not to the number of digits, so "01999" passes.
    // 9223372036854775807 is the largest signed 64-bit number; the two rows after it overflow and
    // must be refused, not wrapped into a valid year.
    const Row rows[] = {
        {"", Year{}},
        {" \t ", Year{}},
        {" 1999 ", Year{1999}},
        {"+1999", Year{1999}},
        {"01999", Year{1999}},
        {"1000", Year{1000}},
        {"2999", Year{2999}},
        {"999", std::nullopt},
        {"3000", std::nullopt},
        {"-1999", std::nullopt},
        {"+-1999", std::nullopt},
        {"++1999", std::nullopt},
        {"+", std::nullopt},
        {"19a9", std::nullopt},
        {"19 99", std::nullopt},
        {"MCMXC", std::nullopt},
        {"1999.0", std::nullopt},
        // Arabic-Indic and full-width digits are not ASCII digits.
        {"١٩٩٩", std::nullopt},
        {"１９９９", std::nullopt},
        {"9223372036854775807", std::nullopt},
        {"9223372036854775808", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        // A line break is no horizontal blank.
        {"1999\n", std::nullopt},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(AlbumEditorRules::parseYear(QString::fromUtf8(row.text)), row.year) << row.text;
    }
}

// `changes` returns `nullopt` when nothing differs. Otherwise the update carries title, artist and
// genre together, even when only one of them or the year was edited.
TEST(AlbumEditorChangeTest, AnyChangeSendsTitleArtistAndGenreTrimmedAndTheYearWhenOneIsEntered) {
    using AlbumEditorRules::Fields;
    using AlbumEditorRules::Year;
    const Album album = albumOf("Nuit", "Joe", 1999, "Jazz");
    const Album bare = albumOf("Nuit", "Joe");
    const Fields same = AlbumEditorRules::fill(album);
    EXPECT_EQ(same, (Fields{"Nuit", "Joe", "1999", "Jazz"}));
    // A missing year and a missing genre both become empty text, so opening such an album and
    // saving nothing new compares as unchanged.
    EXPECT_EQ(AlbumEditorRules::fill(bare), (Fields{"Nuit", "Joe", "", ""}));

    using Update = AlbumTagUpdate;
    // `year` is handed over beside the text, as `parseYear` would give it, and must agree with the
    // year in `fields`. Mind the order in the rows: `Fields` puts the year before the genre,
    // `Update` puts it last.
    struct Row {
        const char* what;
        const Album& album;
        Fields fields;
        Year year;
        std::optional<Update> sent;
    };
    const Row rows[] = {
        {"as opened", album, same, Year{1999}, std::nullopt},
        {"no year and no genre as opened", bare, Fields{"Nuit", "Joe", "", ""}, Year{}, std::nullopt},
        // The year is compared as a value: its text may differ.
        {"the year's text only", album, Fields{"Nuit", "Joe", "+1999", "Jazz"}, Year{1999}, std::nullopt},
        // A blank added counts as a change; what is sent is trimmed, equal to what was there.
        {"a trailing space", album, Fields{"Nuit ", "Joe", "1999", "Jazz"}, Year{1999},
         Update{"Nuit", "Joe", "Jazz", 1999}},
        {"the year alone", album, Fields{"Nuit", "Joe", "2001", "Jazz"}, Year{2001},
         Update{"Nuit", "Joe", "Jazz", 2001}},
        {"title and year", album, Fields{" Jour\t", "Joe", "2001", "Jazz"}, Year{2001},
         Update{"Jour", "Joe", "Jazz", 2001}},
        {"the artist", album, Fields{"Nuit", "Joey", "1999", "Jazz"}, Year{1999},
         Update{"Nuit", "Joey", "Jazz", 1999}},
        // A cleared year is a change, but no year is ever sent as a removal.
        {"the year cleared", album, Fields{"Nuit", "Joe", "", "Jazz"}, Year{},
         Update{"Nuit", "Joe", "Jazz", {}}},
        {"a year given", bare, Fields{"Nuit", "Joe", "2001", ""}, Year{2001},
         Update{"Nuit", "Joe", "", 2001}},
        {"the genre cleared", album, Fields{"Nuit", "Joe", "1999", ""}, Year{1999},
         Update{"Nuit", "Joe", "", 1999}},
        {"a genre of blanks", bare, Fields{"Nuit", "Joe", "", " "}, Year{}, Update{"Nuit", "Joe", "", {}}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(AlbumEditorRules::changes(row.album, row.fields, row.year), row.sent) << row.what;
    }
}

// Blanks alone count as no title or no artist. Year and genre are empty in the case that can be
// saved, so neither is required.
TEST(AlbumEditorChangeTest, SavingNeedsATitleAndAnArtistAndNoRunningOperation) {
    using AlbumEditorRules::Fields;
    EXPECT_TRUE(AlbumEditorRules::canSave(Fields{"T", "A", "", ""}, false));
    // The same fields as above; only the running operation forbids saving.
    EXPECT_FALSE(AlbumEditorRules::canSave(Fields{"T", "A", "", ""}, true));
    EXPECT_FALSE(AlbumEditorRules::canSave(Fields{" \t", "A", "", ""}, false));
    EXPECT_FALSE(AlbumEditorRules::canSave(Fields{"T", "  ", "", ""}, false));
    const Album album = albumOf("Nuit", "Joe");
    EXPECT_EQ(AlbumEditorRules::deleteQuestion(album), "Supprimer « Nuit » du cluster ?");
    EXPECT_EQ(AlbumEditorRules::deleteAction(album), "Supprimer 12 titres et leurs fichiers");
}

} // namespace
} // namespace lyrelle
