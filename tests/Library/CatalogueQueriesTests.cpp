/*
 * Checks the reading side of the library store against catalogues of known content: order, filters
 * and limits of the lists, the columns of single rows, the counts, and the empty answers of a
 * closed store. The fixture fills a new database for each test, so expected ids can be written out
 * and one test may close its store without touching another. The two tests at the end build larger
 * catalogues of their own, one to pass the limit on an artist's tracks and one to check the
 * generated mix. A track the server removed but which is still downloaded runs through many of the
 * expectations: some queries count it and others leave it out.
 */
#include "Library/LibraryStore.hpp"
#include "Support/CatalogueBuilder.hpp"
#include "Support/Ids.hpp"
#include "Support/TempDir.hpp"

#include <algorithm>
#include <gtest/gtest.h>

namespace lyrelle {
namespace {

using test::Ids;
using test::idsOf;

using test::sorted;

// The small catalogue of CatalogueBuilder.cpp: five artists, four albums, twelve tracks.
class CatalogueQueriesTest : public ::testing::Test {
protected:
    void SetUp() override { test::buildSmallCatalogue(store); }

    // Tests compare this number before and after a call, so the statements cached while the
    // catalogue was built do not matter.
    std::size_t cachedStatements() {
        return store.withConnection([](SQLiteConnection& db) { return db.cachedStatementCount(); });
    }

    // Declared before the store: members are built in this order and destroyed in reverse, so the
    // folder is there when the database opens and outlives it.
    test::TempDir dir;
    LibraryStore store{dir / "library.sqlite"};
};

TEST_F(CatalogueQueriesTest, TrackListFollowsEachSortAndTheDownloadedFilter) {
    const struct {
        TrackSort sort;
        bool downloadedOnly;
        Ids expected;
    } rows[] = {
        // A track without album row sorts first (NULL album artist); a year-less album comes first
        // within its artist; an unnumbered track first within its disc.
        {TrackSort::artist,
         false,
         {"t12", "t06", "t07", "t03", "t01", "t02", "t04", "t05", "t10", "t11", "t08", "t09"}},
        // Accents are folded: "Écume" between "Dune rouge" and "Finale".
        {TrackSort::title,
         false,
         {"t09", "t06", "t08", "t10", "t02", "t05", "t12", "t01", "t07", "t11", "t03", "t04"}},
        {TrackSort::recent,
         false,
         {"t12", "t11", "t10", "t09", "t08", "t07", "t06", "t05", "t04", "t03", "t02", "t01"}},
        // 'done' rows only, the track the server removed included; paused and unknown states are not.
        {TrackSort::title, true, {"t08", "t05"}},
        {TrackSort::artist, true, {"t05", "t08"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(text(row.sort)) + (row.downloadedOnly ? " downloaded" : ""));
        // The limit of 100 is well above the twelve tracks, so the whole order is compared.
        EXPECT_EQ(idsOf(store.tracks(row.sort, row.downloadedOnly, 100, 0)), row.expected);
    }
    // Limit 3 after offset 2: the title order above starts t09, t06, and the next three are t08,
    // t10, t02.
    EXPECT_EQ(idsOf(store.tracks(TrackSort::title, false, 3, 2)), (Ids{"t08", "t10", "t02"}));
    // Offset 10 leaves two of the twelve tracks, so a page may be shorter than its limit.
    EXPECT_EQ(idsOf(store.tracks(TrackSort::title, false, 5, 10)), (Ids{"t03", "t04"}));
    EXPECT_EQ(store.trackCount(false), 12);
    EXPECT_EQ(store.trackCount(true), 2);
}

TEST_F(CatalogueQueriesTest, TrackRowReadsEveryColumn) {
    EXPECT_EQ(store.track("t07"), (Track{
                                      .id = "t07",
                                      .title = "Rosée",
                                      .trackNo = 2,
                                      .discNo = 1,
                                      .durationMs = 200000,
                                      .codec = "vorbis",
                                      .container = "ogg",
                                      .artistID = "ar-a",
                                      .artistName = "Åsa Lindqvist",
                                      .albumID = "al-2",
                                      .albumTitle = "Brumes",
                                      .albumArtistName = "Åsa Lindqvist",
                                      .artworkID = "art-2",
                                      .hasCompatRendition = true,
                                      .compatSizeBytes = 5000,
                                      .downloadState = DownloadState::paused,
                                      .localRelativePath = "Åsa Lindqvist/Brumes/02 Rosée.ogg",
                                  }));

    const auto guest = store.track("t05");
    ASSERT_TRUE(guest);
    EXPECT_EQ(guest->artistName, "Ζωή Καλλέργη");
    EXPECT_EQ(guest->albumArtistName, "Åsa Lindqvist");
    EXPECT_EQ(guest->assetID, "as-t05");
    EXPECT_EQ(guest->sizeBytes, 1000000);
    EXPECT_TRUE(guest->isDownloaded());

    // A compatible rendition of zero bytes is still a rendition. Its size reads as 0, whereas t01
    // below has none and its size is absent; the two must not be merged.
    const auto zeroCompat = store.track("t06");
    ASSERT_TRUE(zeroCompat);
    EXPECT_TRUE(zeroCompat->hasCompatRendition);
    EXPECT_EQ(zeroCompat->compatSizeBytes, 0);
    EXPECT_FALSE(zeroCompat->downloadState);

    const auto plain = store.track("t01");
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->hasCompatRendition);
    EXPECT_EQ(plain->compatSizeBytes, std::nullopt);
    EXPECT_FALSE(plain->favorite);
    // A track's year is not filled in from its album: al-1, which holds t01, has the year 2019.
    EXPECT_EQ(plain->year, std::nullopt);

    const auto unknownState = store.track("t04");
    ASSERT_TRUE(unknownState);
    EXPECT_EQ(unknownState->downloadState, std::nullopt);

    // Without an album the joined texts read as empty strings, while the artwork id, being
    // optional, is absent.
    const auto albumless = store.track("t12");
    ASSERT_TRUE(albumless);
    EXPECT_EQ(albumless->artistName, "山田 花子");
    EXPECT_EQ(albumless->albumTitle, "");
    EXPECT_EQ(albumless->albumArtistName, "");
    EXPECT_EQ(albumless->artworkID, std::nullopt);

    const auto artistless = store.track("t09");
    ASSERT_TRUE(artistless);
    EXPECT_EQ(artistless->artistName, "");
    EXPECT_EQ(artistless->albumArtistName, "Bénédicte Aubry");

    // A removed track can still be read by its id; only the flag tells it apart.
    const auto removed = store.track("t08");
    ASSERT_TRUE(removed);
    EXPECT_TRUE(removed->removedRemotely);
    EXPECT_EQ(removed->artworkID, std::nullopt);
    EXPECT_TRUE(store.track("t10")->favorite);

    EXPECT_EQ(store.track("t99"), std::nullopt);
}

TEST_F(CatalogueQueriesTest, TracksByIdKeepTheGivenOrderAndRepeats) {
    // An unknown id is skipped without a gap: four ids asked, three tracks returned. Results
    // therefore can't be matched to the request by position.
    EXPECT_EQ(idsOf(store.tracks(Ids{"t03", "t99", "t01", "t03"})), (Ids{"t03", "t01", "t03"}));
    EXPECT_TRUE(store.tracks(Ids{}).empty());

    // 1000 ids run as batches of 400, 400 and 200: two new statement texts, and tracks found in
    // every batch come back in the order asked, across batch boundaries.
    Ids ids;
    for (int i = 0; i < 1000; ++i) {
        ids.push_back("missing-" + std::to_string(i));
    }
    // The known ids sit on the batch edges: 399 ends the first batch, 400 starts the second, 799
    // ends it and 999 ends the third. t11 is asked for in two different batches.
    ids[0] = "t11";
    ids[399] = "t02";
    ids[400] = "t11";
    ids[799] = "t05";
    ids[999] = "t01";
    // Taken after the short lookup above, whose statement is thus already counted. The second
    // batch of 400 reuses the text of the first, so three queries add only two statements.
    const auto before = cachedStatements();
    EXPECT_EQ(idsOf(store.tracks(ids)), (Ids{"t11", "t02", "t11", "t05", "t01"}));
    EXPECT_EQ(cachedStatements(), before + 2);
}

TEST_F(CatalogueQueriesTest, AlbumArtistAndFavouriteTrackLists) {
    // This order is not that of the artist sort, which puts t03 ahead of t01 and t02 on the same
    // album.
    EXPECT_EQ(idsOf(store.albumTracks("al-1", false)), (Ids{"t01", "t02", "t03", "t04", "t05"}));
    EXPECT_EQ(idsOf(store.albumTracks("al-1", true)), (Ids{"t05"}));
    EXPECT_EQ(idsOf(store.albumTracks("al-3", false)), (Ids{"t08", "t09"}));
    EXPECT_TRUE(store.albumTracks("al-9", false).empty());

    // Only the artist's own tracks (not t05, its guest's); the year-less album last.
    EXPECT_EQ(idsOf(store.artistTracks("ar-a", false)), (Ids{"t03", "t01", "t02", "t04", "t06", "t07"}));
    EXPECT_TRUE(store.artistTracks("ar-a", true).empty());
    EXPECT_EQ(idsOf(store.artistTracks("ar-c", true)), (Ids{"t05"}));

    EXPECT_EQ(idsOf(store.favoriteTracks(false)), (Ids{"t11", "t10"}));
    // The only downloaded tracks are t05 and t08, and neither is a favourite.
    EXPECT_TRUE(store.favoriteTracks(true).empty());
}

TEST_F(CatalogueQueriesTest, AlbumListFollowsEachSortAndTheDownloadedFilter) {
    const struct {
        AlbumSort sort;
        bool downloadedOnly;
        std::int64_t limit;
        Ids expected;
    } rows[] = {
        // The year-less al-2 first within its artist, last by year.
        {AlbumSort::artist, false, 100, {"al-2", "al-1", "al-4", "al-3"}},
        {AlbumSort::title, false, 100, {"al-1", "al-2", "al-3", "al-4"}},
        {AlbumSort::year, false, 100, {"al-3", "al-1", "al-4", "al-2"}},
        {AlbumSort::recent, false, 100, {"al-4", "al-2", "al-3", "al-1"}},
        {AlbumSort::title, false, 2, {"al-1", "al-2"}},
        // al-3's only download is of a track the server removed.
        {AlbumSort::title, true, 100, {"al-1", "al-3"}},
        {AlbumSort::year, true, 1, {"al-3"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(text(row.sort)) + (row.downloadedOnly ? " downloaded" : ""));
        // The limit cuts the list after sorting: by title with a limit of 2, the first two of the
        // full title order remain.
        EXPECT_EQ(idsOf(store.albums(row.sort, row.downloadedOnly, row.limit)), row.expected);
    }
    EXPECT_EQ(idsOf(store.favoriteAlbums()), (Ids{"al-1", "al-3"}));
}

TEST_F(CatalogueQueriesTest, AlbumRowCountsItsTracksRemovedOnesIncluded) {
    // The five tracks include the guest's t05, which is also the one counted as downloaded.
    EXPECT_EQ(store.album("al-1"), (Album{.id = "al-1",
                                          .title = "Aurores",
                                          .year = 2019,
                                          .artworkID = "art-1",
                                          .artistID = "ar-a",
                                          .artistName = "Åsa Lindqvist",
                                          .genre = "Folk",
                                          .createdAt = Timestamp{1000},
                                          .trackCount = 5,
                                          .durationMs = 515000,
                                          .favorite = true,
                                          .downloadedCount = 1}));
    const auto cendres = store.album("al-3");
    ASSERT_TRUE(cendres);
    // The two are t08, which the server removed, and t09. The single download is t08's, so both
    // numbers take in removed tracks.
    EXPECT_EQ(cendres->trackCount, 2);
    EXPECT_EQ(cendres->downloadedCount, 1);
    EXPECT_EQ(cendres->artworkID, std::nullopt);
    EXPECT_EQ(store.album("al-ghost"), std::nullopt);
}

TEST_F(CatalogueQueriesTest, ArtistAlbumsIncludeAlbumsWithOneOfItsTracks) {
    // Neither this order nor ar-b's below is that of `AlbumSort::artist`, which gives al-2, al-1
    // and al-4, al-3. Both agree with the year sort: highest year first, year-less last.
    EXPECT_EQ(idsOf(store.artistAlbums("ar-a", false)), (Ids{"al-1", "al-2"}));
    // al-2 drops out because neither of its downloaded states counts: t07 is only paused and t06
    // has none.
    EXPECT_EQ(idsOf(store.artistAlbums("ar-a", true)), (Ids{"al-1"}));
    EXPECT_EQ(idsOf(store.artistAlbums("ar-c", false)), (Ids{"al-1"}));
    EXPECT_EQ(idsOf(store.artistAlbums("ar-b", false)), (Ids{"al-3", "al-4"}));
    EXPECT_TRUE(store.artistAlbums("ar-d", false).empty());
}

TEST_F(CatalogueQueriesTest, ArtistListLeavesOutArtistsWithNothing) {
    // Ordered by folded name; Greek and CJK after Latin.
    EXPECT_EQ(idsOf(store.artists(false)), (Ids{"ar-a", "ar-b", "ar-c", "ar-e"}));
    // ar-a stays through t05, whose own artist is ar-c but which lies on ar-a's album.
    EXPECT_EQ(idsOf(store.artists(true)), (Ids{"ar-a", "ar-b", "ar-c"}));

    // The picture is that of the album with the highest year among those with artwork.
    EXPECT_EQ(store.artist("ar-a"), (Artist{"ar-a", "Åsa Lindqvist", 2, 6, "art-1"}));
    // The three tracks are t08, t10 and t11: the removed t08 counts, while t09 on al-3 names no
    // artist. al-3 has the higher year but no artwork, so the picture comes from al-4.
    EXPECT_EQ(store.artist("ar-b"), (Artist{"ar-b", "Bénédicte Aubry", 2, 3, "art-4"}));
    // An artist with no albums or tracks is missing from the list but still answers by id, with
    // zeros.
    EXPECT_EQ(store.artist("ar-d"), (Artist{"ar-d", "Orphée Sans", 0, 0, std::nullopt}));
    EXPECT_EQ(store.artist("ar-ghost"), std::nullopt);
}

TEST_F(CatalogueQueriesTest, CountsAndIdentifiers) {
    // These totals cover what the server still has: 11 tracks, where `trackCount(false)` gives 12
    // with the removed t08. The five artists include ar-d, which the artist list leaves out.
    EXPECT_EQ(store.counts(), (WireCounts{5, 4, 11}));
    EXPECT_EQ(store.removedTrackCount(), 1);
    // Sorted before comparing, so the test does not depend on the order of the query. t08 is
    // absent because it was removed.
    EXPECT_EQ(sorted(store.allTrackIDs()),
              (Ids{"t01", "t02", "t03", "t04", "t05", "t06", "t07", "t09", "t10", "t11", "t12"}));
    // Four albums give three ids, since al-3 has no artwork.
    EXPECT_EQ(sorted(store.albumArtworkIDs()), (Ids{"art-1", "art-2", "art-4"}));
}

TEST_F(CatalogueQueriesTest, EveryQueryAnswersEmptyAfterClose) {
    // From here on a query must return its empty value (no rows, no value or zero) rather than
    // throw, so callers need no check of their own when the store closes under them.
    store.close();
    EXPECT_TRUE(store.tracks(TrackSort::artist, false, 100, 0).empty());
    EXPECT_EQ(store.track("t01"), std::nullopt);
    EXPECT_TRUE(store.tracks(Ids{"t01", "t02"}).empty());
    EXPECT_TRUE(store.albumTracks("al-1", false).empty());
    EXPECT_TRUE(store.artistTracks("ar-a", false).empty());
    EXPECT_TRUE(store.favoriteTracks(false).empty());
    EXPECT_EQ(store.trackCount(false), 0);
    EXPECT_TRUE(store.allTrackIDs().empty());
    EXPECT_TRUE(store.albums(AlbumSort::title, false, 100).empty());
    EXPECT_EQ(store.album("al-1"), std::nullopt);
    EXPECT_TRUE(store.favoriteAlbums().empty());
    EXPECT_TRUE(store.artistAlbums("ar-a", false).empty());
    EXPECT_TRUE(store.artists(false).empty());
    EXPECT_EQ(store.artist("ar-a"), std::nullopt);
    EXPECT_EQ(store.counts(), (WireCounts{0, 0, 0}));
    EXPECT_EQ(store.removedTrackCount(), 0);
    EXPECT_TRUE(store.albumArtworkIDs().empty());
}

TEST(CatalogueQueries, ArtistTracksStopAtAThousandNewestYearFirst) {
    test::TempDir dir;
    LibraryStore store{dir / "library.sqlite"};
    store.transaction([](SQLiteConnection& db) {
        test::CatalogueWriter writer(db);
        writer.add(test::ArtistRow{"ar", "Prolifique"});
        // Three albums of 400 tracks make 1200, which is 200 more than the list returns.
        for (int year = 0; year < 3; ++year) {
            const auto album = "al-" + std::to_string(year);
            writer.add(test::AlbumRow{.id = album, .title = album, .year = 2000 + year, .artistID = "ar"});
            for (int n = 0; n < 400; ++n) {
                writer.add(test::TrackRow{.id = album + "-" + std::to_string(n),
                                          .title = "x",
                                          .trackNo = n + 1,
                                          .artistID = "ar",
                                          .albumID = album});
            }
        }
    });
    const auto tracks = store.artistTracks("ar", false);
    ASSERT_EQ(tracks.size(), 1000u);
    EXPECT_EQ(tracks.front().id, "al-2-0");
    // The albums of 2002 and 2001 fill 800 places, leaving 200 for the album of 2000: its tracks
    // numbered 1 to 200, whose ids end in 0 to 199.
    EXPECT_EQ(tracks.back().id, "al-0-199");
}

// The benchmarks' catalogue, at a hundredth of its size: every row lands, and the mix of downloads,
// removed tracks and scripts is there.
TEST(CatalogueQueries, SyntheticCatalogueHasTheAskedSizeAndMix) {
    test::TempDir dir;
    LibraryStore store{dir / "library.sqlite"};
    test::buildSyntheticCatalogue(store, {.artists = 30, .albums = 100, .tracks = 1000});
    EXPECT_EQ(store.trackCount(false), 1000);
    const auto counts = store.counts();
    EXPECT_EQ(counts.artists, 30);
    EXPECT_EQ(counts.albums, 100);
    // `counts()` leaves out removed tracks, so they are added back to reach the size asked for;
    // `trackCount(false)` above already includes them.
    EXPECT_EQ(counts.tracks + store.removedTrackCount(), 1000);
    EXPECT_GT(store.trackCount(true), 20);
    EXPECT_EQ(store.albums(AlbumSort::title, false, 1000).size(), 100u);
    const auto artists = store.artists(false);
    // In UTF-8 a first byte of 0xE0 or more opens a sequence of at least three bytes. An accented
    // Latin initial such as É starts with 0xC3 and does not pass, nor does a Greek letter of two
    // bytes. The cast is needed because plain `char` may be signed, which would make such bytes
    // negative.
    EXPECT_TRUE(std::ranges::any_of(artists, [](const Artist& a) {
        return static_cast<unsigned char>(a.name[0]) >= 0xE0;
    })) << "some names in a non-Latin script";
}

} // namespace
} // namespace lyrelle
