/*
 * Checks what playlist and favourite edits leave in the database and in the ops table, the queue
 * of operations still to be sent to the server. An edit changes the local tables and the queue in
 * one transaction and signals after the commit. A playlist made locally has a "local-" id and a
 * pending creation until adoptPlaylistID gives it the server's id and queues whatever changed
 * since the creation was sent. PlaylistWorld supplies a fresh database, a frozen clock and queries
 * that turn rows into text, so that tests can compare whole tables.
 */
#include "Base/Clock.hpp"
#include "Library/LibraryStore.hpp"
#include "Library/SQLiteError.hpp"
#include "Support/CatalogueBuilder.hpp"
#include "Support/TableRows.hpp"
#include "Support/TempDir.hpp"

#include <array>
#include <functional>
#include <gtest/gtest.h>

namespace lyrelle {
namespace {

using namespace std::chrono_literals;
using test::Rows;
using Ids = std::vector<std::string>;

// Ordering by id gives the order in which operations were queued, which the expectations depend
// on. The payload is compared as text, so the order of its keys matters too.
constexpr std::string_view opsSQL = "SELECT kind || ' ' || payload FROM ops ORDER BY id";
// In SQL, joining NULL to a text makes the whole text NULL, so an absent base stamp is written as
// "-". The three fields before it are the update time and the flags for pending creation and
// deletion.
constexpr std::string_view playlistsSQL =
    "SELECT id || '|' || name || '|' || updated_at || '|' || pending_create || '|' || deleted || '|' || "
    "coalesce(base_updated_at, '-') FROM playlists ORDER BY created_at, id";
// Ids of entries made locally are random and read as "new"; ids given by the fixture, such as e1,
// stay visible to show which entries survived.
constexpr std::string_view entriesSQL =
    "SELECT playlist_id || '|' || CASE WHEN entry_id LIKE 'local-%' THEN 'new' ELSE entry_id END || '|' || "
    "track_id || '|' || position FROM playlist_entries ORDER BY playlist_id, position";
constexpr std::string_view pinsSQL = "SELECT kind || '|' || id FROM pins ORDER BY kind, id";
constexpr std::string_view favoritesSQL =
    "SELECT 'album|' || album_id FROM favorite_albums UNION ALL SELECT 'track|' || track_id FROM "
    "favorite_tracks ORDER BY 1";

// The same text stands in the SQL that fills PlaylistWorld; change both together.
constexpr std::string_view syncedStamp = "2024-01-02T03:04:05.678Z";

// The small catalogue, two playlists the server knows ("pl-s": entries e1 t01, e2 t02, e3 t10;
// "pl-e": empty) and a clock frozen at 1000, on a database of its own.
struct PlaylistWorld {
    PlaylistWorld() {
        test::buildSmallCatalogue(store);
        // Inserted directly and not through edits, so the queue holds no operation for these two
        // playlists. Their update times, 500 and 501, put "pl-e" before "pl-s" in a listing, which
        // shows the latest update first.
        test::execute(store,
                      "INSERT INTO playlists (id, name, created_at, updated_at, base_updated_at) VALUES "
                      "('pl-s', 'Synced', 500, 500, '2024-01-02T03:04:05.678Z'), "
                      "('pl-e', 'Empty', 501, 501, '2024-01-02T03:04:05.678Z');"
                      "INSERT INTO playlist_entries (entry_id, playlist_id, track_id, position) VALUES "
                      "('e1', 'pl-s', 't01', 0), ('e2', 'pl-s', 't02', 1), ('e3', 'pl-s', 't10', 2)");
    }

    // Remembers the id so that named can replace it. A playlist created directly on the store
    // would show its random id in the rows.
    std::string create(std::string_view name, const Ids& trackIDs) {
        created.push_back(store.createPlaylist(name, trackIDs));
        return created.back();
    }

    // The local playlist ids made so far read P1, P2... so that expectations can name them.
    std::string named(std::string text) const {
        for (std::size_t i = 0; i < created.size(); ++i) {
            // Searching again from the start ends, because the replacement "P1" no longer contains
            // the id.
            for (auto at = text.find(created[i]); at != std::string::npos; at = text.find(created[i])) {
                text.replace(at, created[i].size(), "P" + std::to_string(i + 1));
            }
        }
        return text;
    }

    // The database sorts by the real ids before they are renamed: "local-" comes before "pl-", so
    // the entries of P1 are listed ahead of those of pl-s.
    Rows rows(std::string_view sql) {
        Rows rows = test::tableRows(store, sql);
        for (auto& row : rows) {
            row = named(row);
        }
        return rows;
    }

    Ids listed() {
        Ids ids;
        for (const Playlist& playlist : store.playlists()) {
            ids.push_back(named(playlist.id));
        }
        return ids;
    }

    // Every table the edits touch, for comparing before and after a failed edit.
    Rows everything() {
        Rows all;
        // Add the query of a further table here if edits begin to touch one; otherwise a partial
        // edit in it would go unnoticed.
        for (const auto sql : {opsSQL, playlistsSQL, entriesSQL, pinsSQL, favoritesSQL}) {
            const auto part = rows(sql);
            all.insert(all.end(), part.begin(), part.end());
        }
        return all;
    }

    test::TempDir dir;
    // Time moves only when a test advances it, so update times are exact: edits made without an
    // advance are stamped 1000.
    FakeClock clock{Timestamp{1000}};
    // Comes after the folder and the clock it is built from, so it is also destroyed before them.
    LibraryStore store{dir / "library.sqlite", clock};
    Ids created;
};

class PlaylistEditsTest : public ::testing::Test {
protected:
    PlaylistWorld world;
    // Refers into the world above, which must therefore be declared first.
    LibraryStore& store = world.store;
    FakeClock& clock = world.clock;
};

// Reads as id, name, update time, pending creation, deleted and base stamp: the row as the fixture
// inserted it, before any edit.
const std::string syncedRow = "pl-s|Synced|500.0|0|0|" + std::string(syncedStamp);
const std::string emptyRow = "pl-e|Empty|501.0|0|0|" + std::string(syncedStamp);
const Rows syncedEntries = {"pl-s|e1|t01|0", "pl-s|e2|t02|1", "pl-s|e3|t10|2"};
// The favourites that the small catalogue brings along; they appear in cases that do not touch
// favourites.
const Rows catalogueFavorites = {"album|al-1", "album|al-3", "track|t10", "track|t11"};

TEST(PlaylistEdits, EditSequencesLeaveTheseRowsAndOperations) {
    // The expectations are whole tables and not differences, so a case also fails when an edit
    // changes something it should leave alone.
    struct Case {
        const char* name;
        std::function<void(PlaylistWorld&, LibraryStore&)> edits;
        Rows ops;
        Rows playlists;
        Rows entries;
        Rows pins;
        Rows favorites;
        Ids listed;
    };
    const Case cases[] = {
        {"favourites coalesce per item, the latest last",
         [](auto&, LibraryStore& s) {
             // The three edits of t01 end as one operation with the last value. It stands behind
             // al-2 although t01 was edited first, because the newer operation takes the place of
             // the older one at the end of the queue.
             s.setFavorite("track", "t01", true);
             s.setFavorite("album", "al-2", true);
             s.setFavorite("track", "t01", false);
             s.setFavorite("track", "t01", true);
             // t10 was a favourite in the catalogue, so its row disappears and an operation with
             // "on" set to "0" is queued.
             s.setFavorite("track", "t10", false);
         },
         {R"(favorite {"id":"al-2","kind":"album","list":[],"on":"1"})",
          R"(favorite {"id":"t01","kind":"track","list":[],"on":"1"})",
          R"(favorite {"id":"t10","kind":"track","list":[],"on":"0"})"},
         {syncedRow, emptyRow},
         syncedEntries,
         {},
         {"album|al-1", "album|al-2", "album|al-3", "track|t01", "track|t11"},
         {"pl-e", "pl-s"}},
        {"edits of a playlist pending creation queue nothing but its creation",
         [](auto& t, LibraryStore& s) {
             // The creation's payload holds neither name nor tracks, so a later rename or addition
             // only changes the local rows. A track given twice makes two entries.
             const auto id = t.create("Mix", {"t01", "t01"});
             s.renamePlaylist(id, "Renamed");
             s.addToPlaylist(id, Ids{"t03"});
         },
         {R"(playlistCreate {"list":[],"playlistID":"P1"})"},
         {syncedRow, emptyRow, "P1|Renamed|1000.0|1|0|-"},
         {"P1|new|t01|0", "P1|new|t01|1", "P1|new|t03|2", "pl-s|e1|t01|0", "pl-s|e2|t02|1", "pl-s|e3|t10|2"},
         {},
         catalogueFavorites,
         {"P1", "pl-e", "pl-s"}},
        {"deleting a playlist pending creation leaves no trace, favourites stay queued",
         [](auto& t, LibraryStore& s) {
             const auto id = t.create("Mix", {"t01"});
             s.setPinned(PinKind::playlist, id, true);
             s.addToPlaylist(id, Ids{"t02"});
             s.setFavorite("track", "t01", true);
             // The playlist is unknown to the server, so its row, entries, pin and queued creation
             // can all go. The favourite is queued for a track and not for this playlist, and
             // stays.
             s.deletePlaylist(id);
         },
         {R"(favorite {"id":"t01","kind":"track","list":[],"on":"1"})"},
         {syncedRow, emptyRow},
         syncedEntries,
         {},
         {"album|al-1", "album|al-3", "track|t01", "track|t10", "track|t11"},
         {"pl-e", "pl-s"}},
        {"deleting a synced playlist flags it, keeps its entries, drops its edits and its pin",
         [](auto&, LibraryStore& s) {
             s.setPinned(PinKind::playlist, "pl-s", true);
             s.setPinned(PinKind::album, "al-1", true);
             s.renamePlaylist("pl-s", "Gone");
             s.addToPlaylist("pl-s", Ids{"t03"});
             s.setFavorite("album", "al-2", true);
             // The row stays, flagged as deleted, while the server has yet to be told. The queued
             // rename and addition are replaced by the deletion, but their local effects remain:
             // the name "Gone", the time 1000 and the entry for t03. Only this playlist's pin is
             // removed.
             s.deletePlaylist("pl-s");
         },
         {R"(favorite {"id":"al-2","kind":"album","list":[],"on":"1"})",
          R"(playlistDelete {"list":[],"playlistID":"pl-s"})"},
         {"pl-s|Gone|1000.0|0|1|" + std::string(syncedStamp), emptyRow},
         {"pl-s|e1|t01|0", "pl-s|e2|t02|1", "pl-s|e3|t10|2", "pl-s|new|t03|3"},
         {"album|al-1"},
         {"album|al-1", "album|al-2", "album|al-3", "track|t10", "track|t11"},
         {"pl-e"}},
        {"adds start at 0 on an empty playlist and each stays queued; an empty add does nothing",
         [](auto&, LibraryStore& s) {
             // Positions continue across calls: t03 takes 0, then t04 and the second t03 take 1
             // and 2. Additions are not merged, and a repeated track is not dropped.
             s.addToPlaylist("pl-e", Ids{"t03"});
             s.addToPlaylist("pl-e", Ids{"t04", "t03"});
             s.addToPlaylist("pl-e", Ids{});
         },
         {R"(playlistAdd {"list":["t03"],"playlistID":"pl-e"})",
          R"(playlistAdd {"list":["t04","t03"],"playlistID":"pl-e"})"},
         {syncedRow, "pl-e|Empty|1000.0|0|0|" + std::string(syncedStamp)},
         {"pl-e|new|t03|0", "pl-e|new|t04|1", "pl-e|new|t03|2", "pl-s|e1|t01|0", "pl-s|e2|t02|1",
          "pl-s|e3|t10|2"},
         {},
         catalogueFavorites,
         {"pl-e", "pl-s"}},
        {"a playlist created without tracks",
         [](auto& t, LibraryStore&) { t.create("Vide", {}); },
         {R"(playlistCreate {"list":[],"playlistID":"P1"})"},
         {syncedRow, emptyRow, "P1|Vide|1000.0|1|0|-"},
         syncedEntries,
         {},
         catalogueFavorites,
         {"P1", "pl-e", "pl-s"}},
        {"a new order drops unlisted entries and replaces earlier adds; later adds go after the last",
         [](auto&, LibraryStore& s) {
             s.addToPlaylist("pl-s", Ids{"t03"});
             // The addition put t03 at position 3. The new order keeps e3 and e1 as positions 0
             // and 1, drops e2 and t03, and ignores the unknown id. Its operation lists the
             // complete result as track ids, so the queued addition is no longer needed. The next
             // addition takes position 2 and is queued behind the order.
             s.setPlaylistEntries("pl-s", Ids{"e3", "e1", "e-unknown"});
             s.addToPlaylist("pl-s", Ids{"t05"});
         },
         {R"(playlistSet {"list":["t10","t01"],"playlistID":"pl-s"})",
          R"(playlistAdd {"list":["t05"],"playlistID":"pl-s"})"},
         {"pl-s|Synced|1000.0|0|0|" + std::string(syncedStamp), emptyRow},
         {"pl-s|e3|t10|0", "pl-s|e1|t01|1", "pl-s|new|t05|2"},
         {},
         catalogueFavorites,
         {"pl-s", "pl-e"}},
        {"an empty order on a synced playlist empties it and queues an empty list",
         [](auto&, LibraryStore& s) { s.setPlaylistEntries("pl-s", Ids{}); },
         {R"(playlistSet {"list":[],"playlistID":"pl-s"})"},
         {"pl-s|Synced|1000.0|0|0|" + std::string(syncedStamp), emptyRow},
         {},
         {},
         catalogueFavorites,
         {"pl-s", "pl-e"}},
        {"an edit from a list read before an addition deletes only what it leaves out of that list",
         [](auto&, LibraryStore& s) {
             // The list as the caller saw it. The entry for t03 is added afterwards and is missing
             // here, so the edit cannot have meant to remove it and it moves to the end. e2 is
             // listed here but absent from the wanted order, so it is deleted.
             const Ids known{"e1", "e2", "e3"};
             s.addToPlaylist("pl-s", Ids{"t03"});
             s.editPlaylistEntries("pl-s", known, Ids{"e3", "e1"});
         },
         {R"(playlistSet {"list":["t10","t01","t03"],"playlistID":"pl-s"})"},
         {"pl-s|Synced|1000.0|0|0|" + std::string(syncedStamp), emptyRow},
         {"pl-s|e3|t10|0", "pl-s|e1|t01|1", "pl-s|new|t03|2"},
         {},
         catalogueFavorites,
         {"pl-s", "pl-e"}},
        {"renames of a synced playlist coalesce",
         [](auto&, LibraryStore& s) {
             s.renamePlaylist("pl-s", "A");
             // Placed between the two renames to show that the surviving rename moves behind it.
             s.setFavorite("track", "t02", true);
             s.renamePlaylist("pl-s", "B");
         },
         {R"(favorite {"id":"t02","kind":"track","list":[],"on":"1"})",
          R"(playlistRename {"list":[],"name":"B","playlistID":"pl-s"})"},
         {"pl-s|B|1000.0|0|0|" + std::string(syncedStamp), emptyRow},
         syncedEntries,
         {},
         {"album|al-1", "album|al-3", "track|t02", "track|t10", "track|t11"},
         {"pl-s", "pl-e"}},
        // The server id holds a quote and a backslash, and another payload holds the local id as a
        // name: only the "playlistID" values change, and every payload stays readable JSON.
        {"adoption moves the playlist, its entries, its pin and the payloads that name it",
         [](auto& t, LibraryStore& s) {
             const auto id = t.create("Mix", {"t01"});
             s.setPinned(PinKind::playlist, id, true);
             // Names another playlist after the local id, so that a plain text replacement over
             // the payloads would be caught changing the "name" too.
             s.renamePlaylist("pl-s", id);
             // Adoption rewrites the queued creation but does not remove it. The server's time,
             // half a second past 1700000000, becomes the base stamp ending in 20.500Z.
             s.adoptPlaylistID(*s.localPlaylist(id), R"(srv"1\)", Timestamp{1700000000.5});
             // Separates the two renames in time: the adopted playlist shows 1001 and pl-s keeps
             // 1000.
             t.clock.advance(1s);
             s.renamePlaylist(R"(srv"1\)", "Mix 2");
         },
         {R"(playlistCreate {"list":[],"playlistID":"srv\"1\\"})",
          R"(playlistRename {"list":[],"name":"P1","playlistID":"pl-s"})",
          R"(playlistRename {"list":[],"name":"Mix 2","playlistID":"srv\"1\\"})"},
         {"pl-s|P1|1000.0|0|0|" + std::string(syncedStamp), emptyRow,
          R"(srv"1\|Mix 2|1001.0|0|0|2023-11-14T22:13:20.500Z)"},
         {"pl-s|e1|t01|0", "pl-s|e2|t02|1", "pl-s|e3|t10|2", R"(srv"1\|new|t01|0)"},
         {R"(playlist|srv"1\)"},
         catalogueFavorites,
         {R"(srv"1\)", "pl-s", "pl-e"}},
        // The creation carried "Mix" with t01 and t02; the playlist changed before the server's answer came.
        {"adoption queues what changed while the creation was on its way",
         [](auto& t, LibraryStore& s) {
             const auto id = t.create("Mix", {"t01", "t02"});
             // A copy of what the creation would carry, taken before the edits below. Adoption
             // compares it with the current row to find out what the server does not know yet.
             const auto sent = *s.localPlaylist(id);
             s.renamePlaylist(id, "Mix 2");
             // Entry ids are random, so the second entry's id, that of t02, is read back.
             s.setPlaylistEntries(id, Ids{s.playlistEntries(id).at(1).id});
             s.addToPlaylist(id, Ids{"t03"});
             // The edits queued nothing while the creation was pending. Now the name differs from
             // the copy, which queues a rename, and the tracks went from t01, t02 to t02, t03,
             // which queues the full list.
             s.adoptPlaylistID(sent, "srv-1", Timestamp{1700000000.5});
         },
         {R"(playlistCreate {"list":[],"playlistID":"srv-1"})",
          R"(playlistRename {"list":[],"name":"Mix 2","playlistID":"srv-1"})",
          R"(playlistSet {"list":["t02","t03"],"playlistID":"srv-1"})"},
         {syncedRow, emptyRow, "srv-1|Mix 2|1000.0|0|0|2023-11-14T22:13:20.500Z"},
         {"pl-s|e1|t01|0", "pl-s|e2|t02|1", "pl-s|e3|t10|2", "srv-1|new|t02|0", "srv-1|new|t03|1"},
         {},
         catalogueFavorites,
         {"srv-1", "pl-e", "pl-s"}},
        {"adoption of a playlist deleted while its creation was on its way queues its deletion",
         [](auto& t, LibraryStore& s) {
             const auto id = t.create("Mix", {"t01"});
             const auto sent = *s.localPlaylist(id);
             s.deletePlaylist(id);
             // The deletion had already removed the row, so adoption builds it again from the
             // copy, flagged as deleted and without entries, and queues the deletion under the
             // server's id.
             s.adoptPlaylistID(sent, "srv-1", Timestamp{1700000000.5});
         },
         {R"(playlistDelete {"list":[],"playlistID":"srv-1"})"},
         {syncedRow, emptyRow, "srv-1|Mix|1000.0|0|1|2023-11-14T22:13:20.500Z"},
         syncedEntries,
         {},
         catalogueFavorites,
         {"pl-e", "pl-s"}},
        {"adoption of a playlist unchanged since its creation was sent queues nothing more",
         [](auto& t, LibraryStore& s) {
             const auto id = t.create("Mix", {"t01", "t01"});
             // The copy is taken at the moment of adoption, so name and tracks agree and nothing
             // is added to the queue. Without a server time the base stamp stays absent.
             s.adoptPlaylistID(*s.localPlaylist(id), "srv-1", std::nullopt);
         },
         {R"(playlistCreate {"list":[],"playlistID":"srv-1"})"},
         {syncedRow, emptyRow, "srv-1|Mix|1000.0|0|0|-"},
         {"pl-s|e1|t01|0", "pl-s|e2|t02|1", "pl-s|e3|t10|2", "srv-1|new|t01|0", "srv-1|new|t01|1"},
         {},
         catalogueFavorites,
         {"srv-1", "pl-e", "pl-s"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new world for each case, so that queue order and update times start afresh.
        PlaylistWorld fixture;
        c.edits(fixture, fixture.store);
        EXPECT_EQ(fixture.rows(opsSQL), c.ops);
        EXPECT_EQ(fixture.rows(playlistsSQL), c.playlists);
        EXPECT_EQ(fixture.rows(entriesSQL), c.entries);
        EXPECT_EQ(fixture.rows(pinsSQL), c.pins);
        EXPECT_EQ(fixture.rows(favoritesSQL), c.favorites);
        EXPECT_EQ(fixture.listed(), c.listed);
        // The two numbers agree only while all queued payloads can be read back, so this also
        // checks what the edits wrote.
        EXPECT_EQ(static_cast<std::int64_t>(fixture.store.pendingOps().size()),
                  fixture.store.pendingOpCount());
    }
}

TEST_F(PlaylistEditsTest, ListingCountsEntriesAndCollectsAtMostFourDistinctArtworks) {
    // Two more albums with artwork of their own bring the collage past the limit of four.
    test::execute(store,
                  "INSERT INTO albums (id, title, title_norm, artwork_id, artist_id, created_at) VALUES "
                  "('al-5', 'Five', 'five', 'art-5', 'ar-a', 0), ('al-6', 'Six', 'six', 'art-6', 'ar-a', 0);"
                  "INSERT INTO tracks (id, title, title_norm, codec, container, artist_id, album_id, "
                  "created_at) VALUES ('x5', 'X5', 'x5', 'flac', 'flac', 'ar-a', 'al-5', 0), "
                  "('x6', 'X6', 'x6', 'flac', 'flac', 'ar-a', 'al-6', 0)");
    // al-3 has no artwork, t-gone is not in the catalogue; t08 and t05 are downloaded (t05 twice).
    const auto collage =
        world.create("Collage", {"t10", "t01", "t11", "t08", "t-gone", "t06", "x5", "t05", "x6"});
    clock.advance(1s);
    const auto noArt = world.create("Sans pochette", {"t08", "t09"});
    clock.advance(1s);
    const auto oneAlbum = world.create("Un album", {"t01", "t02", "t03", "t05"});
    store.setPinned(PinKind::playlist, oneAlbum, true);
    clock.advance(1s);
    // Brings the tracks to 10 and the downloads to 3, since repeated tracks count again. At time
    // 1003 it also moves the oldest of the three new playlists to the front.
    store.addToPlaylist(collage, Ids{"t05"});

    const auto playlists = store.playlists();
    ASSERT_EQ(playlists.size(), 5u);
    EXPECT_EQ(playlists[0], (Playlist{.id = collage,
                                      .name = "Collage",
                                      .updatedAt = Timestamp{1003},
                                      .trackCount = 10,
                                      .artworkIDs = {"art-4", "art-1", "art-2", "art-5"},
                                      .downloadedCount = 3,
                                      .pendingCreation = true,
                                      .pinned = false}));
    EXPECT_EQ(playlists[1].id, oneAlbum);
    // All four tracks share one artwork, which is listed once.
    EXPECT_EQ(playlists[1].artworkIDs, Ids{"art-1"});
    EXPECT_TRUE(playlists[1].pinned);
    EXPECT_EQ(playlists[2].id, noArt);
    EXPECT_EQ(playlists[2].artworkIDs, Ids{});
    EXPECT_EQ(playlists[2].downloadedCount, 1);
    EXPECT_EQ(playlists[3].id, "pl-e");
    EXPECT_FALSE(playlists[3].pendingCreation);

    // Reading one playlist has to give the same value as its place in the listing.
    EXPECT_EQ(store.playlist(noArt), playlists[2]);
    EXPECT_EQ(store.playlist("nope"), std::nullopt);
    store.deletePlaylist("pl-s");
    // A deleted playlist is hidden here although its row still exists.
    EXPECT_EQ(store.playlist("pl-s"), std::nullopt);
}

TEST_F(PlaylistEditsTest, EntriesCarryTheirOwnIdsAndSkipUnknownTracks) {
    // One entry names a track missing from the catalogue, the other repeats t01 after a gap in the
    // positions. Only the first is skipped.
    test::execute(store, "INSERT INTO playlist_entries (entry_id, playlist_id, track_id, position) VALUES "
                         "('e4', 'pl-s', 't-gone', 3), ('e5', 'pl-s', 't01', 7)");
    const auto entries = store.playlistEntries("pl-s");
    Ids ids;
    for (const auto& entry : entries) {
        ids.push_back(entry.id + ":" + entry.track.id);
    }
    EXPECT_EQ(ids, (Ids{"e1:t01", "e2:t02", "e3:t10", "e5:t01"}));
    EXPECT_EQ(entries[2].track, store.track("t10"));
    EXPECT_TRUE(store.playlistEntries("nope").empty());
}

TEST_F(PlaylistEditsTest, UnreadableOperationsAreCountedButNotReturned) {
    store.setFavorite("track", "t01", true);
    // Three of these rows are skipped: an unknown kind, a text that is not JSON and an array in
    // place of an object. The last two are kept with what can be used: the number is left out, and
    // a list that is null or holds a non-text item becomes empty.
    test::execute(store, R"(INSERT INTO ops (kind, payload, created_at) VALUES
        ('mystery', '{"playlistID":"pl-s","list":[]}', 0),
        ('playlistRename', 'not json', 0),
        ('playlistRename', '["pl-s"]', 0),
        ('playlistAdd', '{"playlistID":"pl-s","n":3,"list":["t01",2]}', 0),
        ('playlistSet', '{"playlistID":"pl-s","list":null}', 0))");
    // Reads the ids back instead of assuming where numbering starts. With six rows, the last is
    // five above the first.
    const auto [first, last] = store.withConnection([](SQLiteConnection& db) {
        return std::pair(*db.scalarInt("SELECT min(id) FROM ops"), *db.scalarInt("SELECT max(id) FROM ops"));
    });
    store.failOp(first, "HTTP 500");
    // A second failure raises the attempts to 2 and replaces the error text.
    store.failOp(first, "HTTP 502");

    EXPECT_EQ(store.pendingOpCount(), 6);
    // Three of the six counted operations come back, still in queue order.
    EXPECT_EQ(store.pendingOps(),
              (std::vector<PendingOp>{
                  {first, PendingOp::Kind::favorite, {{"id", "t01"}, {"kind", "track"}, {"on", "1"}}, {}, 2},
                  {first + 4, PendingOp::Kind::playlistAdd, {{"playlistID", "pl-s"}}, {}, 0},
                  {last, PendingOp::Kind::playlistSet, {{"playlistID", "pl-s"}}, {}, 0},
              }));
    EXPECT_EQ(test::tableRows(store, "SELECT last_error FROM ops WHERE attempts > 0"), Rows{"HTTP 502"});

    store.removeOp(first);
    // Removing an operation that is already gone does nothing.
    store.removeOp(first);
    EXPECT_EQ(store.pendingOpCount(), 5);
    // An edit next to unreadable rows still reads the queue and leaves them alone.
    store.renamePlaylist("pl-s", "Renamed");
    // The rename is added as a new operation; the two unreadable renames are not taken for earlier
    // ones to replace.
    EXPECT_EQ(store.pendingOpCount(), 6);
}

TEST_F(PlaylistEditsTest, LocalPlaylistIsTheRowAsSentEvenWhenDeleted) {
    // Carries what the server needs to hear about a playlist: name, base stamp and track ids in
    // order, without entry ids.
    const LibraryStore::LocalPlaylist expected{.id = "pl-s",
                                               .name = "Synced",
                                               .baseUpdatedAt = std::string(syncedStamp),
                                               .trackIDs = {"t01", "t02", "t10"}};
    EXPECT_EQ(store.localPlaylist("pl-s"), expected);
    store.deletePlaylist("pl-s");
    // Unlike playlist(), this still finds a row flagged as deleted.
    EXPECT_EQ(store.localPlaylist("pl-s"), expected);
    const auto id = world.create("Nouveau", {"t03"});
    EXPECT_EQ(
        store.localPlaylist(id),
        (LibraryStore::LocalPlaylist{.id = id, .name = "Nouveau", .baseUpdatedAt = {}, .trackIDs = {"t03"}}));
    EXPECT_EQ(store.localPlaylist("nope"), std::nullopt);
}

TEST_F(PlaylistEditsTest, LocalIdsAreLowerCaseUuids) {
    const auto id = world.create("Mix", {"t01"});
    const auto entry = store.playlistEntries(id).at(0).id;
    for (const auto& local : {id, entry}) {
        // Six characters for the prefix and 36 for the UUID.
        ASSERT_EQ(local.size(), 6u + 36u) << local;
        EXPECT_TRUE(local.starts_with("local-")) << local;
        // Starts behind the prefix, whose letters are not hexadecimal digits.
        EXPECT_EQ(local.find_first_not_of("0123456789abcdef-", 6), std::string::npos) << local;
    }
    EXPECT_NE(id, entry);
}

// A trigger makes the queue's write fail in the middle of each edit.
TEST(PlaylistEdits, AFailedEditLeavesEveryTableAsBeforeAndSendsNoSignal) {
    // Covers edits that add, change and remove queue rows. Deleting a pending playlist, for
    // instance, only has to remove its creation, so a trigger on inserts alone would not stop it.
    const struct {
        const char* name;
        std::function<void(PlaylistWorld&, LibraryStore&, const std::string& pending)> edit;
    } cases[] = {
        {"favourite", [](auto&, LibraryStore& s, auto&) { s.setFavorite("track", "t10", false); }},
        {"create",
         [](auto&, LibraryStore& s, auto&) {
             s.createPlaylist("New", Ids{"t01", "t02"});
         }},
        {"rename", [](auto&, LibraryStore& s, auto&) { s.renamePlaylist("pl-s", "New"); }},
        {"delete synced", [](auto&, LibraryStore& s, auto&) { s.deletePlaylist("pl-s"); }},
        {"delete pending", [](auto&, LibraryStore& s, auto& pending) { s.deletePlaylist(pending); }},
        {"add", [](auto&, LibraryStore& s, auto&) { s.addToPlaylist("pl-s", Ids{"t03"}); }},
        {"order", [](auto&, LibraryStore& s, auto&) { s.setPlaylistEntries("pl-s", Ids{"e2"}); }},
        {"adopt", [](auto&, LibraryStore& s,
                     auto& pending) { s.adoptPlaylistID(*s.localPlaylist(pending), "srv-1", {}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlaylistWorld world;
        const auto pending = world.create("Pending", {"t01"});
        world.store.setPinned(PinKind::playlist, pending, true);
        // Together with the pending creation this fills the queue. SQLite's row triggers fire only
        // for rows that are touched, so the setup must come before the triggers, which would also
        // make it fail.
        world.store.addToPlaylist("pl-s", Ids{"t04"});
        test::execute(world.store,
                      "CREATE TRIGGER fail_insert BEFORE INSERT ON ops BEGIN SELECT RAISE(ABORT, "
                      "'injected'); END; CREATE TRIGGER fail_delete BEFORE DELETE ON ops BEGIN SELECT "
                      "RAISE(ABORT, 'injected'); END; CREATE TRIGGER fail_update BEFORE UPDATE ON ops "
                      "BEGIN SELECT RAISE(ABORT, 'injected'); END;");
        const auto before = world.everything();
        // Subscribes after the setup, whose own signals would otherwise be mistaken for the
        // edit's.
        auto changes = world.store.changes();
        EXPECT_THROW(c.edit(world, world.store, pending), SQLiteError);
        // The local tables match as well as the queue, so the edit's other writes were rolled back
        // together with the failed one.
        EXPECT_EQ(world.everything(), before);
        EXPECT_FALSE(changes.tryNext());
    }
}

TEST_F(PlaylistEditsTest, APayloadThatIsNotUtf8FailsTheEdit) {
    const auto before = world.everything();
    // The byte 0xff cannot occur in UTF-8, so the payload cannot be written as JSON. The error
    // comes from a different layer than SQLite's, yet the transaction is undone in the same way.
    EXPECT_THROW(store.renamePlaylist("pl-s", "bad \xff name"), JsonError);
    EXPECT_EQ(world.everything(), before);
}

TEST_F(PlaylistEditsTest, EditsSignalAfterTheirCommit) {
    auto changes = store.changes();
    // The order matters: adoption needs the playlist created in the second step, and restoring
    // needs the deletion before it.
    const std::function<void()> signalling[] = {
        [&] { store.setFavorite("album", "al-2", true); },
        [&] { world.create("Mix", {}); },
        [&] { store.renamePlaylist("pl-s", "A"); },
        [&] { store.addToPlaylist("pl-s", Ids{"t01"}); },
        [&] { store.setPlaylistEntries("pl-s", Ids{"e1"}); },
        [&] { store.adoptPlaylistID(*store.localPlaylist(world.created.at(0)), "srv-1", {}); },
        [&] { store.deletePlaylist("pl-s"); },
        [&] { store.restorePlaylist("pl-s"); },
        [&] { store.forgetPlaylist("pl-e"); },
    };
    for (std::size_t i = 0; i < std::size(signalling); ++i) {
        signalling[i]();
        // Taking the signal also empties the subscription, so the next round cannot pass on an old
        // one.
        EXPECT_TRUE(changes.tryNext()) << i;
    }
    // An empty addition changes nothing, and the three calls after it touch only the base stamp or
    // the queue, so there is nothing for a listing to refresh.
    store.addToPlaylist("pl-s", Ids{});
    store.setPlaylistBase("pl-s", Timestamp{1});
    store.removeOp(1);
    store.failOp(2, "x");
    EXPECT_FALSE(changes.tryNext());
}

TEST_F(PlaylistEditsTest, SyncSideWritesSettleDeletionsAndStamps) {
    store.setPinned(PinKind::playlist, "pl-s", true);
    store.deletePlaylist("pl-e");
    // Restoring clears the flag but leaves the queued deletion in place, which is why the queue
    // holds two of them at the end of this test.
    store.restorePlaylist("pl-e");
    EXPECT_TRUE(store.playlist("pl-e").has_value());

    store.setPlaylistBase("pl-s", Timestamp{1700000000.25});
    EXPECT_EQ(store.localPlaylist("pl-s")->baseUpdatedAt, "2023-11-14T22:13:20.250Z");
    // An absent time clears the stamp instead of keeping the old one.
    store.setPlaylistBase("pl-s", std::nullopt);
    EXPECT_EQ(store.localPlaylist("pl-s")->baseUpdatedAt, std::nullopt);

    // Forgetting drops the row and its entries only: the pin and the queued deletion stay.
    store.deletePlaylist("pl-e");
    store.forgetPlaylist("pl-s");
    // The time is still 501, so deleting and restoring do not count as a content update and do not
    // move the playlist in a listing.
    EXPECT_EQ(world.rows(playlistsSQL), Rows{"pl-e|Empty|501.0|0|1|" + std::string(syncedStamp)});
    EXPECT_EQ(world.rows(entriesSQL), Rows{});
    EXPECT_EQ(world.rows(pinsSQL), Rows{"playlist|pl-s"});
    EXPECT_EQ(world.rows(opsSQL), (Rows{R"(playlistDelete {"list":[],"playlistID":"pl-e"})",
                                        R"(playlistDelete {"list":[],"playlistID":"pl-e"})"}));
}

TEST_F(PlaylistEditsTest, ReadsOfAClosedStoreAreEmpty) {
    store.close();
    EXPECT_TRUE(store.playlists().empty());
    EXPECT_TRUE(store.playlistEntries("pl-s").empty());
    EXPECT_TRUE(store.pendingOps().empty());
    EXPECT_EQ(store.pendingOpCount(), 0);
    EXPECT_EQ(store.localPlaylist("pl-s"), std::nullopt);
    // An edit of a closed store must fail loudly, since the user's change would otherwise be lost;
    // forgetting a playlist is silently ignored.
    EXPECT_THROW(store.setFavorite("track", "t01", true), SQLiteError);
    EXPECT_NO_THROW(store.forgetPlaylist("pl-s"));
}

} // namespace
} // namespace lyrelle
