#include "Library/LibraryStore.hpp"
#include "Library/SQLiteError.hpp"
#include "Support/Fixtures.hpp"
#include "Support/StaleRows.hpp"
#include "Support/TempDir.hpp"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace lyrelle {
namespace {

using Ids = std::vector<std::string>;

// Pages of tests/Fixtures/Library, read through the server format's own decoders. The base page:
// - ar1 "Chloé Dévereaux": album al1 "Suite des saisons" (genre Baroque) with t1 (genre Classique,
//   asset as1), t2 (no file) and ar2's guest track t6; also the tracks t3 and t4 on al2.
// - ar2 "Marc Ollier": album artist of al2 "Été indien" (t3, t4) and artist of t6 only.
// - ar3 "Zoé Seule": sole owner of al3 "Solo" and its only track t5.
WireLibraryDelta page(const std::string& name) {
    return WireLibraryDelta::fromJson(json::parse(test::fixtureText("Library/" + name)));
}

WireUserSnapshot snapshot(const std::string& name) {
    return WireUserSnapshot::fromJson(json::parse(test::fixtureText("Library/" + name)));
}

class CatalogueWritesTest : public ::testing::Test {
protected:
    void SetUp() override { store.apply(page("catalogue-base.json")); }

    void exec(const std::string& sql) {
        store.withConnection([&](SQLiteConnection& db) { db.exec(sql); });
    }

    Ids texts(const std::string& sql, SQLParameters parameters = {}) {
        return store.withConnection([&](SQLiteConnection& db) {
            return db.query(sql, parameters, [](const SQLRow& row) { return row.text(0); });
        });
    }

    std::int64_t count(const std::string& sql) {
        return store.withConnection([&](SQLiteConnection& db) { return db.scalarInt(sql).value_or(-1); });
    }

    // The tracks whose search row matches, by id.
    Ids matching(const std::string& expression) {
        return texts("SELECT t.id FROM search JOIN tracks t ON t.rowid = search.rowid WHERE search MATCH ? "
                     "ORDER BY t.id",
                     {expression});
    }

    // Every row of every table, search rows included, as quoted texts: equal dumps, equal databases.
    Ids dump() {
        Ids rows;
        for (const auto& table :
             texts("SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE "
                   "'search_%' AND name NOT LIKE 'sqlite_%' ORDER BY name")) {
            const auto columns = texts("SELECT name FROM pragma_table_info(?)", {table});
            std::string select = "SELECT '" + table + "' || ':' || quote(rowid)";
            for (const auto& column : columns) {
                select += " || '|' || quote(" + column + ")";
            }
            std::ranges::move(texts(select + " FROM " + table + " ORDER BY rowid"), std::back_inserter(rows));
        }
        return rows;
    }

    test::TempDir dir;
    LibraryStore store{dir / "library.sqlite"};
};

TEST_F(CatalogueWritesTest, PageWritesRowsIndexAndRevision) {
    const auto t1 = store.track("t1");
    ASSERT_TRUE(t1);
    EXPECT_EQ(t1->assetID, "as1");
    EXPECT_EQ(t1->sha256, "abababababababababababababababababababababababababababababababab");
    EXPECT_EQ(t1->sizeBytes, 1000000);
    EXPECT_EQ(t1->mime, "audio/flac");
    EXPECT_EQ(t1->compatSizeBytes, 400000);
    EXPECT_EQ(t1->genre, "Classique");
    const auto t2 = store.track("t2");
    ASSERT_TRUE(t2);
    EXPECT_EQ(t2->assetID, std::nullopt);
    EXPECT_EQ(t2->sizeBytes, 0);
    EXPECT_FALSE(t2->hasCompatRendition);

    EXPECT_EQ(store.libraryRevision(), 10);
    EXPECT_EQ(texts("SELECT value FROM kv WHERE key = 'library.rev'"), Ids{"10"});
    EXPECT_EQ(texts("SELECT web_playable || compat_state FROM tracks WHERE id = 't1'"), Ids{"yesnone"});
    // The index holds the normalised texts; the artist column holds the track's and the album's artist.
    EXPECT_EQ(count("SELECT count(*) FROM search"), 6);
    EXPECT_EQ(texts("SELECT artist FROM search WHERE rowid = (SELECT rowid FROM tracks WHERE id = 't3')"),
              Ids{"chloe devereaux marc ollier"});
    EXPECT_EQ(matching("title:lumiere"), Ids{"t1"});
    EXPECT_EQ(matching("album:ete"), (Ids{"t3", "t4"}));
    // A track's genre is indexed, an album's is not.
    EXPECT_EQ(matching("classique"), Ids{"t1"});
    EXPECT_EQ(matching("baroque"), Ids{});
}

// A first pull builds the indexes of the list orders after its last page; a pull that stops before
// finds them back when the store opens again, and a pull into a catalogue that has rows keeps them.
TEST(FirstPull, BuildsTheOrderIndexesAtItsEndOrWhenTheStoreOpensAgain) {
    const test::TempDir dir;
    const auto orderIndexes = [](LibraryStore& store) {
        return store.withConnection([](SQLiteConnection& db) {
            return db.query(
                "SELECT name || ': ' || sql FROM sqlite_schema WHERE type = 'index' AND name LIKE "
                "'%\\_order\\_%' ESCAPE '\\' ORDER BY name",
                {}, [](const SQLRow& row) { return row.text(0); });
        });
    };
    const auto firstOf = [](WireLibraryDelta delta) {
        delta.more = true;
        return delta;
    };
    Ids built;
    {
        LibraryStore store(dir / "library.sqlite");
        built = orderIndexes(store);
        ASSERT_EQ(built.size(), 7u);
        store.apply(firstOf(page("catalogue-base.json")));
        EXPECT_EQ(store.trackCount(false), 6);
    }
    LibraryStore store(dir / "library.sqlite");
    EXPECT_EQ(orderIndexes(store), built);
    store.apply(firstOf(page("catalogue-resend.json")));
    EXPECT_EQ(orderIndexes(store), built);

    LibraryStore other(dir / "other.sqlite");
    other.apply(firstOf(page("catalogue-base.json")));
    other.apply(page("catalogue-two-tracks.json"));
    EXPECT_EQ(orderIndexes(other), built);
    EXPECT_EQ(other.trackPage(TrackSort::artist, false, 100).tracks,
              other.tracks(TrackSort::artist, false, 100, 0));
}

TEST_F(CatalogueWritesTest, ApplySignalsOnceAfterCommit) {
    auto changes = store.changes();
    store.apply(page("catalogue-resend.json"));
    EXPECT_TRUE(changes.tryNext());
    EXPECT_FALSE(changes.tryNext());
}

TEST_F(CatalogueWritesTest, ResentTrackComesBackLiveKeepsItsDownloadAndLosesItsLyrics) {
    exec("UPDATE tracks SET removed_remote = 1 WHERE id = 't1';"
         "INSERT INTO downloads (track_id, state, rel_path, asset_id, queued_at) VALUES ('t1', 'done', "
         "'a/b.flac', "
         "'as1', 0);"
         "INSERT INTO lyrics (track_id, json, fetched_at) VALUES ('t1', '{}', 0), ('t2', '{}', 0);");
    const auto rowid = texts("SELECT rowid FROM tracks WHERE id = 't1'");

    // The page carries t1 with nothing changed but its rev.
    store.apply(page("catalogue-resend.json"));

    const auto t1 = store.track("t1");
    ASSERT_TRUE(t1);
    EXPECT_FALSE(t1->removedRemotely);
    EXPECT_EQ(t1->downloadState, DownloadState::done);
    EXPECT_EQ(t1->localRelativePath, "a/b.flac");
    EXPECT_EQ(texts("SELECT rowid FROM tracks WHERE id = 't1'"), rowid);
    EXPECT_EQ(texts("SELECT track_id FROM lyrics"), Ids{"t2"});
    EXPECT_EQ(matching("lumiere"), Ids{"t1"});
    EXPECT_EQ(store.libraryRevision(), 11);
}

// t5 is the only track of album al3 and of artist ar3; the page removes all three (and a playlist,
// a kind the catalogue ignores), listing the artist first: tracks still go first.
TEST_F(CatalogueWritesTest, TrackTombstoneKeepsADownloadedTrackAndDeletesAnyOther) {
    const struct {
        const char* downloadState;
        bool kept;
    } rows[] = {{"done", true}, {"paused", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.downloadState);
        test::TempDir rowDir;
        LibraryStore rowStore(rowDir / "library.sqlite");
        rowStore.apply(page("catalogue-base.json"));
        rowStore.withConnection([&](SQLiteConnection& db) {
            db.run("INSERT INTO downloads (track_id, state, asset_id, queued_at) VALUES ('t5', ?, 'as5', 0)",
                   {row.downloadState});
            db.exec("INSERT INTO playlists (id, name, created_at, updated_at) VALUES ('p1', 'P', 0, 0);"
                    "INSERT INTO playlist_entries VALUES ('e1', 'p1', 't5', 0), ('e2', 'p1', 't1', 1);"
                    "INSERT INTO favorite_tracks VALUES ('t5', 0);"
                    "INSERT INTO lyrics VALUES ('t5', '{}', 0);"
                    "INSERT INTO loudness VALUES ('as5', -9, 0.9);"
                    "INSERT INTO pins VALUES ('album', 'al3');"
                    "INSERT INTO plays (id, track_id, played_at) VALUES ('pl1', 't5', 0);");
        });
        rowStore.apply(page("catalogue-tombstones-sole.json"));

        const auto countOf = [&](const char* sql) {
            return rowStore.withConnection([&](SQLiteConnection& db) { return *db.scalarInt(sql); });
        };
        const std::int64_t kept = row.kept ? 1 : 0;
        EXPECT_EQ(countOf("SELECT count(*) FROM tracks WHERE id = 't5'"), kept);
        EXPECT_EQ(countOf("SELECT count(*) FROM tracks WHERE id = 't5' AND removed_remote = 1"), kept);
        EXPECT_EQ(countOf("SELECT count(*) FROM search WHERE search MATCH 'unique'"), kept);
        EXPECT_EQ(countOf("SELECT count(*) FROM downloads WHERE track_id = 't5'"), kept);
        EXPECT_EQ(countOf("SELECT count(*) FROM playlist_entries"), 1 + kept);
        EXPECT_EQ(countOf("SELECT count(*) FROM favorite_tracks"), kept);
        EXPECT_EQ(countOf("SELECT count(*) FROM albums WHERE id = 'al3'"), kept);
        EXPECT_EQ(countOf("SELECT count(*) FROM artists WHERE id = 'ar3'"), kept);
        // Lyrics, loudness, pins and plays are not the catalogue's to remove.
        EXPECT_EQ(countOf("SELECT count(*) FROM lyrics") + countOf("SELECT count(*) FROM loudness") +
                      countOf("SELECT count(*) FROM pins") + countOf("SELECT count(*) FROM plays"),
                  4);
        EXPECT_EQ(countOf("SELECT count(*) FROM tracks"), 6 - 1 + kept);
        EXPECT_EQ(rowStore.libraryRevision(), 12);
    }
}

TEST_F(CatalogueWritesTest, AlbumAndArtistTombstonesKeepRowsStillReferenced) {
    // al2 still has t3 and t4; ar2 loses its only own track t6 but is still al2's album artist.
    store.apply(page("catalogue-tombstones-referenced.json"));
    EXPECT_EQ(texts("SELECT id FROM tracks ORDER BY id"), (Ids{"t1", "t2", "t3", "t4", "t5"}));
    EXPECT_EQ(texts("SELECT id FROM albums ORDER BY id"), (Ids{"al1", "al2", "al3"}));
    EXPECT_EQ(texts("SELECT id FROM artists ORDER BY id"), (Ids{"ar1", "ar2", "ar3"}));
    EXPECT_EQ(matching("nocturne"), Ids{});
}

TEST_F(CatalogueWritesTest, FinishedDownloadsOfLiveTracksWhoseFileChangedGoBackToTheQueue) {
    exec("UPDATE tracks SET removed_remote = 1 WHERE id = 't5';"
         "INSERT INTO downloads (track_id, state, bytes_received, bytes_total, rel_path, asset_id, sha256, "
         "error, "
         "attempts, queued_at) VALUES "
         // The page gives t1 the asset as1-v2.
         "('t1', 'done', 900, 1000, 'x/t1.flac', 'as1', 'old-hash', 'old error', 2, 0),"
         // Unknown asset downloaded: nothing to compare.
         "('t3', 'done', 900, 1000, 'x/t3.flac', NULL, NULL, NULL, 0, 0),"
         // Same asset.
         "('t4', 'done', 900, 1000, 'x/t4.flac', 'as4', NULL, NULL, 0, 0),"
         // Kept only for its file after the server removed it.
         "('t5', 'done', 900, 1000, 'x/t5.flac', 'as5-old', NULL, NULL, 0, 0),"
         // The track has no file on the server any more.
         "('t2', 'done', 900, 1000, 'x/t2.flac', 'as2', NULL, NULL, 0, 0),"
         // Not finished.
         "('t6', 'paused', 900, 1000, NULL, 'as6-old', NULL, 'e', 1, 0);");

    store.apply(page("catalogue-new-file.json"));

    EXPECT_EQ(
        texts("SELECT track_id || ' ' || state || ' ' || bytes_received || ' ' || coalesce(rel_path, '-') "
              "|| ' ' || coalesce(asset_id, '-') || ' ' || coalesce(sha256, '-') || ' ' || coalesce(error, "
              "'-') || ' ' || attempts FROM downloads ORDER BY track_id"),
        (Ids{"t1 queued 0 x/t1.flac as1 old-hash - 0", "t2 done 900 x/t2.flac as2 - - 0",
             "t3 done 900 x/t3.flac - - - 0", "t4 done 900 x/t4.flac as4 - - 0",
             "t5 done 900 x/t5.flac as5-old - - 0", "t6 paused 900 - as6-old - e 1"}));
}

TEST_F(CatalogueWritesTest, PruneWithEveryIdChangesNothing) {
    exec("UPDATE tracks SET removed_remote = 1 WHERE id = 't5';"
         "INSERT INTO downloads (track_id, state, asset_id, queued_at) VALUES ('t5', 'done', 'as5', 0), "
         "('t1', "
         "'paused', 'as1', 0);"
         "INSERT INTO playlists (id, name, created_at, updated_at) VALUES ('p1', 'P', 0, 0);"
         "INSERT INTO playlist_entries VALUES ('e1', 'p1', 't1', 0);"
         "INSERT INTO favorite_tracks VALUES ('t2', 0);");
    const auto before = dump();
    auto changes = store.changes();

    store.prune({.tracks = {"t1", "t2", "t3", "t4", "t6"},
                 .albums = {"al1", "al2", "al3"},
                 .artists = {"ar1", "ar2", "ar3"}});

    EXPECT_EQ(dump(), before);
    EXPECT_TRUE(changes.tryNext());
}

// A write that changes nothing a row holds leaves the row alone: no update of it, hence none of
// its indexes, of the rows its triggers keep, or of its search row. Only what differs is written.
TEST_F(CatalogueWritesTest, WritesThatChangeNothingLeaveTheRowsAlone) {
    exec("INSERT INTO favorite_tracks VALUES ('t1', 0); INSERT INTO favorite_albums VALUES ('al1', 0);"
         "CREATE TEMP TABLE writes (name TEXT PRIMARY KEY, n INTEGER NOT NULL);"
         "INSERT INTO writes VALUES ('tracks', 0), ('albums', 0), ('artists', 0);"
         "CREATE TEMP TRIGGER tracks_written AFTER UPDATE ON main.tracks BEGIN "
         "UPDATE writes SET n = n + 1 WHERE name = 'tracks'; END;"
         "CREATE TEMP TRIGGER albums_written AFTER UPDATE ON main.albums BEGIN "
         "UPDATE writes SET n = n + 1 WHERE name = 'albums'; END;"
         "CREATE TEMP TRIGGER artists_written AFTER UPDATE ON main.artists BEGIN "
         "UPDATE writes SET n = n + 1 WHERE name = 'artists'; END;");
    const auto searchSegments = [&] { return count("SELECT count(*) FROM search_data"); };
    struct Case {
        const char* write;
        std::function<void()> run;
        Ids written; // tracks, albums, artists
    };
    const Case cases[] = {
        {"the same page again", [&] { store.apply(page("catalogue-base.json")); }, {"0", "0", "0"}},
        {"favourites recorded again",
         [&] {
             exec("INSERT OR REPLACE INTO favorite_tracks VALUES ('t1', 5);"
                  "INSERT OR REPLACE INTO favorite_albums VALUES ('al1', 5);");
         },
         {"0", "0", "0"}},
        {"a page where only t1's revision changed",
         [&] { store.apply(page("catalogue-resend.json")); },
         {"1", "0", "0"}},
    };
    for (const auto& c : cases) {
        exec("UPDATE writes SET n = 0");
        const auto segments = searchSegments();
        c.run();
        EXPECT_EQ(texts("SELECT n FROM writes ORDER BY name = 'artists', name = 'albums'"), c.written)
            << c.write;
        EXPECT_EQ(store.withConnection(test::staleRows), 0) << c.write;
        if (c.written.front() == "0") {
            EXPECT_EQ(searchSegments(), segments) << c.write;
        }
    }
    EXPECT_EQ(matching("lumiere"), Ids{"t1"});
    EXPECT_EQ(store.libraryRevision(), 11);
}

TEST_F(CatalogueWritesTest, PruneRemovesWhatTheServerNoLongerHasUnlessSomethingKeepsIt) {
    exec("INSERT INTO downloads (track_id, state, asset_id, queued_at) VALUES ('t5', 'done', 'as5', 0), "
         "('t3', "
         "'failed', 'as3', 0);"
         "UPDATE tracks SET removed_remote = 1 WHERE id = 't2';"
         // Entries of a track the catalogue never had stay like any other.
         "INSERT INTO playlist_entries VALUES ('e3', 'p1', 't3', 0), ('e5', 'p1', 't5', 1), ('ex', 'p1', "
         "'tx', 2);"
         "INSERT INTO favorite_tracks VALUES ('t3', 0);");
    const auto revision = store.libraryRevision();

    // Missing: t3 (deleted), t5 (kept for its download), t2 (already flagged: not looked at), al2 and
    // al3 (al2 keeps t4, al3 keeps t5), ar2 and ar3 (ar2 still owns t6 and al2, ar3 al3).
    store.prune({.tracks = {"t1", "t4", "t6"}, .albums = {"al1"}, .artists = {"ar1"}});

    EXPECT_EQ(texts("SELECT id || ' ' || removed_remote FROM tracks ORDER BY id"),
              (Ids{"t1 0", "t2 1", "t4 0", "t5 1", "t6 0"}));
    EXPECT_EQ(texts("SELECT track_id FROM downloads"), Ids{"t5"});
    EXPECT_EQ(texts("SELECT entry_id FROM playlist_entries ORDER BY entry_id"), (Ids{"e5", "ex"}));
    EXPECT_EQ(count("SELECT count(*) FROM favorite_tracks"), 0);
    EXPECT_EQ(matching("vent"), Ids{});
    EXPECT_EQ(texts("SELECT id FROM albums ORDER BY id"), (Ids{"al1", "al2", "al3"}));
    EXPECT_EQ(texts("SELECT id FROM artists ORDER BY id"), (Ids{"ar1", "ar2", "ar3"}));
    EXPECT_EQ(store.libraryRevision(), revision);

    // With empty sets, every live track goes, and whatever no flagged track keeps.
    store.prune({});
    EXPECT_EQ(texts("SELECT id FROM tracks ORDER BY id"), (Ids{"t2", "t5"}));
    EXPECT_EQ(texts("SELECT id FROM albums ORDER BY id"), (Ids{"al1", "al3"}));
    EXPECT_EQ(texts("SELECT id FROM artists ORDER BY id"), (Ids{"ar1", "ar3"}));
}

TEST_F(CatalogueWritesTest, ArtistRenameRewritesTheRowsOfItsTracksAndOfTheTracksOnItsAlbums) {
    ASSERT_EQ(matching("artist:marc"), (Ids{"t3", "t4", "t6"}));
    store.apply(page("catalogue-artist-renamed.json"));
    EXPECT_EQ(matching("artist:zephyrine"), (Ids{"t3", "t4", "t6"}));
    EXPECT_EQ(matching("artist:marc"), Ids{});
    EXPECT_EQ(matching("chloe"), (Ids{"t1", "t2", "t3", "t4", "t6"}));
    EXPECT_EQ(count("SELECT count(*) FROM search"), 6);
}

TEST_F(CatalogueWritesTest, ArtistReindexReadsThroughBothIndexes) {
    const auto details = store.withConnection([](SQLiteConnection& db) {
        return db.query(
            "EXPLAIN QUERY PLAN SELECT id FROM tracks WHERE artist_id = ? OR album_id IN (SELECT id "
            "FROM albums WHERE artist_id = ?)",
            {"ar2", "ar2"}, [](const SQLRow& row) { return row.text(3); });
    });
    EXPECT_TRUE(std::ranges::find(details, "MULTI-INDEX OR") != details.end())
        << ::testing::PrintToString(details);
}

TEST_F(CatalogueWritesTest, FailureMidPageLeavesEveryTableAndTheRevisionUnchanged) {
    // A real NOT NULL violation when the page's second track is inserted.
    exec("CREATE TRIGGER fail_on_t7 BEFORE INSERT ON tracks WHEN NEW.id = 't7' BEGIN "
         "INSERT INTO kv (key, value) VALUES ('boom', NULL); END;");
    exec("INSERT INTO lyrics VALUES ('t2', '{}', 0);");
    const auto before = dump();
    auto changes = store.changes();

    try {
        store.apply(page("catalogue-two-tracks.json"));
        ADD_FAILURE() << "the page was applied";
    } catch (const SQLiteError& error) {
        EXPECT_EQ(error.code(), 19);
    }

    EXPECT_EQ(dump(), before);
    EXPECT_EQ(store.libraryRevision(), 10);
    EXPECT_FALSE(changes.tryNext());

    exec("DROP TRIGGER fail_on_t7");
    store.apply(page("catalogue-two-tracks.json"));
    EXPECT_EQ(store.libraryRevision(), 16);
    EXPECT_EQ(matching("nouvelle"), Ids{"t7"});
}

class UserSnapshotTest : public CatalogueWritesTest {
protected:
    void SetUp() override {
        CatalogueWritesTest::SetUp();
        exec("INSERT INTO playlists (id, name, created_at, updated_at, base_updated_at, pending_create) "
             "VALUES "
             "('old', 'Ancienne', 0, 0, 'x', 0), ('local-1', 'Locale', 0, 0, NULL, 1);"
             "INSERT INTO playlist_entries VALUES ('e-old', 'old', 't1', 0), ('e-local', 'local-1', 't2', 0),"
             "  ('e1', 'old', 't2', 5);"
             "INSERT INTO favorite_tracks VALUES ('t3', 0);"
             "INSERT INTO favorite_albums VALUES ('al2', 0);"
             "INSERT INTO pins VALUES ('playlist', 'old'), ('playlist', 'local-1'), ('playlist', 'p1'),"
             "  ('album', 'al9');");
    }
};

TEST_F(UserSnapshotTest, SnapshotReplacesServerPlaylistsAndFavourites) {
    auto changes = store.changes();
    EXPECT_TRUE(store.apply(snapshot("snapshot-two-playlists.json")));
    EXPECT_TRUE(changes.tryNext());

    EXPECT_EQ(
        texts(
            "SELECT id || ' ' || name || ' ' || created_at || ' ' || updated_at || ' ' || "
            "coalesce(base_updated_at, '-') || ' ' || pending_create || deleted FROM playlists ORDER BY id"),
        (Ids{"local-1 Locale 0.0 0.0 - 10",
             "p1 Dimanche matin 1709280000.0 1709371800.25 "
             "2024-03-02T09:30:00.250Z 00",
             "p2 Vide 1709280000.0 1709280000.0 2024-03-01T08:00:00.000Z 00"}));
    // Entries of tracks the catalogue does not know are kept; "e1" moved to p1.
    EXPECT_EQ(texts("SELECT entry_id || ' ' || playlist_id || ' ' || track_id || ' ' || position FROM "
                    "playlist_entries ORDER BY entry_id"),
              (Ids{"e-local local-1 t2 0", "e1 p1 t1 0", "e2 p1 t9-unknown 1", "e3 p1 t1 2"}));
    EXPECT_EQ(texts("SELECT track_id || ' ' || created_at FROM favorite_tracks"), Ids{"t1 1709460000.0"});
    EXPECT_EQ(texts("SELECT album_id || ' ' || created_at FROM favorite_albums"), Ids{"al1 1709550000.5"});
    EXPECT_EQ(texts("SELECT kind || ' ' || id FROM pins ORDER BY kind, id"),
              (Ids{"album al9", "playlist local-1", "playlist p1"}));
}

TEST_F(UserSnapshotTest, EmptySnapshotKeepsPendingPlaylistsAndDropsOrphanPins) {
    EXPECT_TRUE(store.apply(snapshot("snapshot-empty.json")));
    EXPECT_EQ(texts("SELECT id FROM playlists"), Ids{"local-1"});
    EXPECT_EQ(texts("SELECT entry_id FROM playlist_entries"), Ids{"e-local"});
    EXPECT_EQ(count("SELECT count(*) FROM favorite_tracks") + count("SELECT count(*) FROM favorite_albums"),
              0);
    EXPECT_EQ(texts("SELECT kind || ' ' || id FROM pins ORDER BY kind, id"),
              (Ids{"album al9", "playlist local-1"}));
}

TEST_F(UserSnapshotTest, SnapshotWaitsWhileALocalChangeIsQueued) {
    exec("INSERT INTO ops (kind, payload, created_at) VALUES ('playlistSet', "
         "'{\"playlistID\":\"old\",\"list\":[]}', "
         "0)");
    const auto before = dump();
    auto changes = store.changes();

    EXPECT_FALSE(store.apply(snapshot("snapshot-two-playlists.json")));

    EXPECT_EQ(dump(), before);
    EXPECT_FALSE(changes.tryNext());
}

TEST_F(UserSnapshotTest, ServerPlaylistWithThePendingPlaylistsIdRollsBackTheWholeSnapshot) {
    exec("UPDATE playlists SET id = 'p2' WHERE id = 'local-1'");
    const auto before = dump();
    EXPECT_THROW(store.apply(snapshot("snapshot-two-playlists.json")), SQLiteError);
    EXPECT_EQ(dump(), before);
}

} // namespace
} // namespace lyrelle
