/*
 * Reads a track library page by page and checks the sequence against independent ways of getting
 * it. A catalogue full of equal sort keys is written first; whole reads, offset pages and cursor
 * pages must then agree row for row, and a plain SQL join must agree with them up to the order of
 * ties. Another test hands a cursor to a different sort order. The last one runs a chain of SQL
 * statements on an initially empty library and counts stale derived rows after each. Every test
 * gets its own store in its own folder through the fixture.
 */
#include "Library/LibrarySchema.hpp"
#include "Library/LibraryStore.hpp"
#include "Support/CatalogueBuilder.hpp"
#include "Support/CrashingChild.hpp"
#include "Support/Ids.hpp"
#include "Support/StaleRows.hpp"
#include "Support/TempDir.hpp"

#include <algorithm>
#include <array>
#include <gtest/gtest.h>
#include <map>

namespace lyrelle {
namespace {

using test::Ids;
using test::idsOf;

// 1,000 tracks drawn from small pools so that every sort key ties often: two artists share a
// normalised name, album titles differ only by case or accent, years and track numbers are often
// missing, some tracks lie on a missing album or one whose artist is missing, and many share a
// creation time and a title.
void buildTiedCatalogue(SQLiteConnection& db) {
    test::CatalogueWriter writer(db);
    writer.add(test::ArtistRow{"ar-1", "Anna"});
    writer.add(test::ArtistRow{"ar-2", "ANNA"});
    writer.add(test::ArtistRow{"ar-3", "Zoé"});
    const std::array<std::string, 4> albumTitles{"Alpha", "alpha", "Été", "Ete"};
    const std::array<std::string, 4> artists{"ar-1", "ar-2", "ar-3", "ar-missing"};
    // Album fields come from the index alone. For b = 13 the title is entry 1, "alpha", the year
    // is 1999 + 1 = 2000 since 13 % 3 is not 0, and the artist is entry 13 / 4 = 3, "ar-missing",
    // which has no row in the artists table. Albums 0, 3, 6 and so on have no year.
    for (int b = 0; b < 24; ++b) {
        writer.add(
            test::AlbumRow{.id = "al-" + std::to_string(b),
                           .title = albumTitles[std::size_t(b % 4)],
                           .year = b % 3 == 0 ? std::nullopt : std::optional<std::int64_t>(1999 + b % 2),
                           .artistID = artists[std::size_t(b / 4 % 4)],
                           .createdAt = 10});
    }
    const std::array<std::string, 3> titles{"Nuit", "nuit", "Aube"};
    // A fixed seed gives the same catalogue on every run, so a failing sequence can be reproduced.
    std::uint32_t seed = 7;
    // A linear congruential generator: the unsigned product wraps modulo 2^32, which is well
    // defined, and the upper sixteen bits are used because the low bits of such a generator repeat
    // quickly. The result lies in 0 to bound - 1. The first call turns 7 into 3429651764, whose
    // upper half is 52332, so draw(26) gives 20 and track t-0 goes on al-20.
    const auto draw = [&seed](std::uint32_t bound) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % bound;
    };
    for (int n = 0; n < 1000; ++n) {
        const auto id = "t-" + std::to_string(n);
        const auto album = draw(26); // 24 and 25 name no album
        // Initialisers in braces are evaluated from left to right, so the draws come in a fixed
        // order. The number of draws per track varies, since a missing track number skips the
        // second draw; adding, removing or moving a draw changes the tracks that follow. Track
        // numbers fall in 1 to 3, discs in 1 to 2 and creation times in 0 to 3.
        writer.add(test::TrackRow{
            .id = id,
            .title = titles[draw(3)],
            .trackNo = draw(4) == 0 ? std::nullopt : std::optional<std::int64_t>(1 + draw(3)),
            .discNo = 1 + draw(2),
            .artistID = "ar-1",
            .albumID = "al-" + std::to_string(album),
            .createdAt = double(draw(4)),
        });
        // About one track in five gets a finished download, so the downloaded list has gaps spread
        // over the whole order.
        if (draw(5) == 0) {
            writer.add(test::DownloadRow{id, "done", "f/" + id});
        }
    }
}

// The orders as the track list was read before the stored keys: from the joined rows, with no rule
// for rows that tie on every key.
std::string joinedOrder(TrackSort sort) {
    // The text relies on the aliases t, al and aar, which each query using it must declare. It
    // serves both as an ORDER BY clause and as a list of selected columns, so it has to stay valid
    // in both places.
    switch (sort) {
    case TrackSort::artist:
        return "aar.name_norm, al.year, al.title_norm, t.disc_no, t.track_no";
    case TrackSort::title:
        return "t.title_norm";
    case TrackSort::recent:
        return "t.created_at DESC, al.title_norm, t.disc_no, t.track_no";
    }
    // Reached only by a value outside the three enumerators.
    return {};
}

// Opens a library file in a temporary folder for each test.
class TrackPagesTest : public ::testing::Test {
protected:
    // Has to stay above the store: members are initialised in declaration order and destroyed in
    // reverse, so the folder's path exists when the store opens and the store is gone before the
    // folder object is.
    test::TempDir dir;
    LibraryStore store{dir / "library.sqlite"};
};

// Takes one read of the whole list as the reference, rebuilds it from pages in two ways, then
// compares it with the join, for each sort and with or without the download filter.
TEST_F(TrackPagesTest, PagesAfterARowGiveTheOffsetSequenceInTheJoinedOrder) {
    store.transaction([](SQLiteConnection& db) { buildTiedCatalogue(db); });
    for (const TrackSort sort : {TrackSort::artist, TrackSort::title, TrackSort::recent}) {
        for (const bool downloadedOnly : {false, true}) {
            SCOPED_TRACE(std::string(text(sort)) + (downloadedOnly ? " downloaded" : ""));
            // The limit of 5000 exceeds the 1,000 tracks, so a single read returns the full
            // sequence.
            const Ids whole = idsOf(store.tracks(sort, downloadedOnly, 5000, 0));
            ASSERT_EQ(whole.size(), std::size_t(downloadedOnly ? store.trackCount(true) : 1000));

            // Size 1 puts a page boundary after every row, hence inside every group of ties. Size
            // 7 does not divide 1000, so the unfiltered list ends on a page of 6 after 142 full
            // ones. Size 200 divides it exactly, into five full pages with no remainder.
            for (const std::int64_t size : {1, 7, 200}) {
                Ids keyset;
                Ids offset;
                std::optional<TrackCursor> after;
                // The first call passes an empty cursor and so starts at the top; each page then
                // supplies the cursor for the next. The loop ends on a page without one, which
                // makes that missing cursor the sole end mark.
                do {
                    auto page = store.trackPage(sort, downloadedOnly, size, after);
                    const Ids ids = idsOf(page.tracks);
                    keyset.insert(keyset.end(), ids.begin(), ids.end());
                    after = std::move(page.next);
                } while (after);
                for (std::int64_t start = 0; start < std::int64_t(whole.size()); start += size) {
                    const Ids ids = idsOf(store.tracks(sort, downloadedOnly, size, start));
                    offset.insert(offset.end(), ids.begin(), ids.end());
                }
                EXPECT_EQ(keyset, whole) << "pages of " << size;
                EXPECT_EQ(offset, whole) << "pages of " << size;
            }

            // The joined order, key by key: the same sequence up to the order among full ties.
            const auto keysByID = store.withConnection([&](SQLiteConnection& db) {
                // Maps each track to its sort key as text. It covers the whole catalogue even
                // under the download filter, so both sequences can be looked up in it.
                std::map<std::string, std::string> keys;
                // The order text stands here as a column list. In the recent order it holds DESC,
                // which SQLite accepts in this position as an alias for the column before it, so
                // the value itself is unchanged.
                for (auto& row : db.query("SELECT t.id, " + joinedOrder(sort) +
                                              " FROM tracks t LEFT JOIN albums al ON al.id = t.album_id "
                                              "LEFT JOIN artists aar ON aar.id = al.artist_id",
                                          {}, [](const SQLRow& row) {
                                              std::string key;
                                              for (int column = 1; column < row.columnCount(); ++column) {
                                                  // The bar keeps neighbouring columns apart: 1 and 12
                                                  // give "1|12|" while 11 and 2 give "11|2|". The word
                                                  // NULL keeps a missing value distinct from an empty
                                                  // text.
                                                  key +=
                                                      (row.isNull(column) ? "NULL" : row.text(column)) + "|";
                                              }
                                              return std::pair(row.text(0), key);
                                          })) {
                    keys.insert(std::move(row));
                }
                return keys;
            });
            const Ids joined = store.withConnection([&](SQLiteConnection& db) {
                // Left joins keep tracks whose album or artist has no row. With the filter on, a
                // track without a download has a NULL state, which does not equal 'done', so the
                // WHERE clause drops it.
                return db.query("SELECT t.id FROM tracks t LEFT JOIN albums al ON al.id = t.album_id "
                                "LEFT JOIN artists aar ON aar.id = al.artist_id "
                                "LEFT JOIN downloads d ON d.track_id = t.id" +
                                    std::string(downloadedOnly ? " WHERE d.state = 'done'" : "") +
                                    " ORDER BY " + joinedOrder(sort),
                                {}, [](const SQLRow& row) { return row.text(0); });
            });
            // Turns a sequence of ids into the sequence of their keys; at() throws for an id the
            // join did not return, rather than adding an empty key.
            const auto keysOf = [&](const Ids& ids) {
                std::vector<std::string> keys;
                for (const auto& id : ids) {
                    keys.push_back(keysByID.at(id));
                }
                return keys;
            };
            // Keys are compared instead of ids because SQL leaves the order of rows that tie on
            // the whole ORDER BY unspecified.
            EXPECT_EQ(keysOf(whole), keysOf(joined));
            // Equal keys alone would not show a repeated or lost row: if A and B tie, the
            // sequences A, A and A, B have the same keys. Sorting the ids compares the rows
            // themselves, with their multiplicity.
            Ids sortedWhole = whole;
            Ids sortedJoined = joined;
            std::ranges::sort(sortedWhole);
            std::ranges::sort(sortedJoined);
            EXPECT_EQ(sortedWhole, sortedJoined);
        }
    }
}

// The cursor comes from the title order. The last call uses it again in that order and gets a full
// page, which shows that the empty answer came from the change of order and not from a spent
// cursor.
TEST_F(TrackPagesTest, ACursorOfAnotherOrderAnswersAnEmptyPage) {
    store.transaction([](SQLiteConnection& db) { buildTiedCatalogue(db); });
    const auto first = store.trackPage(TrackSort::title, false, 10);
    ASSERT_TRUE(first.next);
    EXPECT_TRUE(store.trackPage(TrackSort::artist, false, 10, first.next).tracks.empty());
    EXPECT_EQ(store.trackPage(TrackSort::title, false, 10, first.next).tracks.size(), 10u);
}

// Every kind of write that moves a figure or a key, made by plain statements as any write path of
// the store makes them; after each, the stored figures and keys are what the joins give.
TEST_F(TrackPagesTest, StoredFiguresAndKeysFollowEveryWrite) {
    // The steps build on each other, so their order matters. Track t1 begins on al1 with 1000 ms,
    // its upsert moves it to al2 with 1500 ms, and the next update brings it back to al1. Some
    // rows name ids that do not exist yet: the favourite al7 precedes the album al7, and album al1
    // passes to artist ar2 before that artist is inserted. A new step has to fit the state left by
    // those above it.
    const char* steps[] = {
        // A track before its album and the album before its artist, as a page may bring them.
        "INSERT INTO tracks (id, title, title_norm, duration_ms, codec, container, artist_id, album_id, "
        "created_at) VALUES ('t1', 'Un', 'un', 1000, 'flac', 'flac', 'ar1', 'al1', 1)",
        "INSERT INTO downloads (track_id, state, queued_at) VALUES ('t1', 'done', 0)",
        "INSERT INTO albums (id, title, title_norm, year, artist_id, created_at) "
        "VALUES ('al1', 'Aube', 'aube', NULL, 'ar1', 0)",
        "INSERT INTO artists (id, name, name_norm) VALUES ('ar1', 'Zoé', 'zoe')",
        "INSERT INTO albums (id, title, title_norm, year, artist_id, created_at) "
        "VALUES ('al2', 'Brume', 'brume', 2001, 'ar2', 0)",
        "INSERT INTO tracks (id, title, title_norm, duration_ms, codec, container, artist_id, album_id, "
        "created_at) VALUES ('t2', 'Deux', 'deux', 2000, 'flac', 'flac', 'ar1', 'al1', 1), "
        "('t3', 'Trois', 'trois', 3000, 'flac', 'flac', 'ar1', 'al2', 1)",
        // The store's upserts: unchanged rows, then a track moved and lengthened by its own upsert.
        "INSERT INTO albums (id, title, title_norm, year, artist_id, created_at) "
        "VALUES ('al1', 'Aube', 'aube', NULL, 'ar1', 0) ON CONFLICT(id) DO UPDATE SET title = excluded.title",
        "INSERT INTO tracks (id, title, title_norm, duration_ms, codec, container, artist_id, album_id, "
        "created_at) VALUES ('t1', 'Un', 'un', 1500, 'flac', 'flac', 'ar1', 'al2', 1) "
        "ON CONFLICT(id) DO UPDATE SET album_id = excluded.album_id, duration_ms = excluded.duration_ms",
        "UPDATE tracks SET album_id = 'al1' WHERE id = 't1'",
        "UPDATE tracks SET duration_ms = 4000 WHERE id = 't2'",
        "UPDATE albums SET title_norm = 'aurore', year = 1999 WHERE id = 'al1'",
        "UPDATE albums SET title = 'Aurore', artwork_id = 'w1' WHERE id = 'al1'",
        "INSERT INTO albums (id, title, title_norm, year, artwork_id, artist_id, created_at) "
        "VALUES ('al3', 'Cime', 'cime', 2005, 'w3', 'ar1', 0)",
        "UPDATE albums SET year = 1990 WHERE id = 'al3'",
        "UPDATE albums SET artist_id = 'ar2' WHERE id = 'al1'",
        "INSERT INTO artists (id, name, name_norm) VALUES ('ar2', 'Anna', 'anna')",
        "UPDATE artists SET name_norm = 'anne' WHERE id = 'ar2'",
        "UPDATE artists SET name = 'Anne' WHERE id = 'ar2'",
        "UPDATE tracks SET artist_id = 'ar2' WHERE id = 't2'",
        "UPDATE artists SET id = 'ar3' WHERE id = 'ar2'",
        "UPDATE albums SET id = 'al9' WHERE id = 'al2'",
        // Downloads through their states, and the upsert that queues one again.
        "INSERT INTO downloads (track_id, state, queued_at) VALUES ('t2', 'queued', 0)",
        "UPDATE downloads SET state = 'done' WHERE track_id = 't2'",
        "UPDATE downloads SET state = 'failed' WHERE track_id = 't1'",
        "UPDATE downloads SET state = 'done' WHERE track_id = 't1'",
        "INSERT INTO downloads (track_id, state, queued_at) VALUES ('t1', 'queued', 0) "
        "ON CONFLICT(track_id) DO UPDATE SET state = 'queued'",
        "UPDATE downloads SET track_id = 't3', state = 'done' WHERE track_id = 't1'",
        "UPDATE downloads SET rel_path = 'a/t3.flac' WHERE track_id = 't3'",
        "INSERT OR REPLACE INTO downloads (track_id, state, rel_path, queued_at) VALUES ('t3', 'done', "
        "'b.flac', 0)",
        // Favourites, as the snapshot and the user's marks write them, and a track whose id changes.
        "INSERT INTO favorite_tracks (track_id, created_at) VALUES ('t2', 0), ('t9', 0)",
        "INSERT OR REPLACE INTO favorite_tracks (track_id, created_at) VALUES ('t2', 5)",
        "UPDATE favorite_tracks SET track_id = 't1' WHERE track_id = 't9'",
        "UPDATE tracks SET id = 't9' WHERE id = 't2'",
        "UPDATE tracks SET id = 't2' WHERE id = 't9'",
        "DELETE FROM favorite_tracks WHERE track_id = 't1'",
        "INSERT INTO favorite_albums (album_id, created_at) VALUES ('al2', 0), ('al5', 0), ('al7', 0)",
        "INSERT OR REPLACE INTO favorite_albums (album_id, created_at) VALUES ('al2', 1)",
        "UPDATE favorite_albums SET album_id = 'al1' WHERE album_id = 'al5'",
        "INSERT INTO albums (id, title, title_norm, artist_id, created_at) VALUES ('al7', 'Dune', 'dune', "
        "'ar1', 0)",
        "DELETE FROM favorite_albums WHERE album_id = 'al2'",
        "DELETE FROM downloads WHERE track_id = 't2'",
        // Deletions: a downloaded track, then an artist and an album that tracks still name.
        "DELETE FROM tracks WHERE id = 't3'",
        "DELETE FROM artists WHERE id = 'ar1'",
        "DELETE FROM albums WHERE id = 'al1'",
        "DELETE FROM albums WHERE id = 'al3'",
    };
    store.transaction([&](SQLiteConnection& db) {
        // Checking after each statement, on the same connection and inside the transaction, ties a
        // stale row to the statement that caused it; a single check at the end could miss an error
        // that a later step happens to undo.
        for (const char* step : steps) {
            db.exec(step);
            // A failed ASSERT returns from the lambda, so the remaining steps do not run on a
            // state already known to be wrong; the message prints the statement.
            ASSERT_EQ(test::staleRows(db), 0) << step;
        }
    });
}

} // namespace
} // namespace lyrelle
