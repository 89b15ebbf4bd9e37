#include "Library/LibrarySchema.hpp"
#include "Library/LibraryStore.hpp"
#include "Support/CatalogueBuilder.hpp"
#include "Support/CrashingChild.hpp"
#include "Support/StaleRows.hpp"
#include "Support/TempDir.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace lyrelle {
namespace {

// A store as an earlier version (the first by default) left it, holding a synthetic catalogue of
// `tracks` tracks, a playlist and the revision its last pull reached.
void writeFirstVersionStore(const std::filesystem::path& path, std::int64_t tracks, std::size_t version = 1) {
    SQLiteConnection db(path);
    migrate(db, libraryMigrations().first(version));
    db.transaction([&] {
        test::writeSyntheticCatalogue(db, {.artists = tracks / 30, .albums = tracks / 10, .tracks = tracks});
        db.exec("INSERT INTO playlists (id, name, created_at, updated_at) VALUES ('p1', 'Soir', 0, 0);"
                "INSERT INTO kv (key, value) VALUES ('library.rev', '41'), ('library.lastFull', '5');");
    });
}

std::int64_t version(SQLiteConnection& db) {
    return db.scalarInt("PRAGMA user_version").value_or(-1);
}

// The objects of the second version: the stored keys and figures, their indexes and the triggers
// (which the third version replaces and adds to).
std::int64_t secondVersionObjects(SQLiteConnection& db) {
    return *db.scalarInt(
               "SELECT count(*) FROM pragma_table_xinfo('tracks') WHERE name LIKE '%\\_key' ESCAPE '\\'") +
           *db.scalarInt("SELECT count(*) FROM pragma_table_info('albums') WHERE name IN ('track_count', "
                         "'duration_ms', 'downloaded_count')") +
           *db.scalarInt(
               "SELECT count(*) FROM sqlite_master WHERE type = 'trigger' OR name LIKE 'tracks\\_order\\_%' "
               "ESCAPE '\\'");
}

class LibraryMigrationTest : public ::testing::Test {
protected:
    test::TempDir dir;
    std::filesystem::path path = dir / "library.sqlite";
};

TEST_F(LibraryMigrationTest, FirstVersionStoreGainsItsKeysAndFiguresAndKeepsItsRows) {
    writeFirstVersionStore(path, 1000);
    {
        LibraryStore store(path);
        EXPECT_EQ(store.trackCount(false), 1000);
        EXPECT_EQ(store.libraryRevision(), 41);
        EXPECT_EQ(store.trackPage(TrackSort::artist, false, 5000).tracks,
                  store.tracks(TrackSort::artist, false, 5000, 0));
    }
    SQLiteConnection db(path);
    EXPECT_EQ(version(db), 4);
    EXPECT_EQ(secondVersionObjects(db), 5 + 3 + 22 + 3);
    EXPECT_EQ(test::staleRows(db), 0);
    EXPECT_GT(*db.scalarInt("SELECT sum(downloaded_count) FROM albums"), 0);
}

// A store of the second version: its tracks gain the names they show, its albums their artist and
// its artists their figures, and every list reads as the joins read it before.
TEST_F(LibraryMigrationTest, SecondVersionStoreGainsItsShownNamesAndArtistFigures) {
    writeFirstVersionStore(path, 1000, 2);
    const auto joined = [](SQLiteConnection& db) {
        return db.query(
            "SELECT t.id, coalesce(ar.name, '') || '|' || coalesce(al.title, '') || '|' || "
            "coalesce(aar.name, '') || '|' || coalesce(al.artwork_id, '-') FROM tracks t "
            "LEFT JOIN artists ar ON ar.id = t.artist_id LEFT JOIN albums al ON al.id = t.album_id "
            "LEFT JOIN artists aar ON aar.id = al.artist_id ORDER BY t.id",
            {}, [](const SQLRow& row) { return row.text(0) + "=" + row.text(1); });
    };
    const auto before = [&] {
        SQLiteConnection db(path);
        return joined(db);
    }();
    LibraryStore store(path);
    EXPECT_EQ(store.trackCount(false), 1000);
    EXPECT_EQ(store.libraryRevision(), 41);
    const auto shown = store.withConnection([](SQLiteConnection& db) {
        return db.query("SELECT id, artist_name || '|' || album_title || '|' || album_artist_name || '|' || "
                        "coalesce(album_artwork_id, '-') FROM tracks ORDER BY id",
                        {}, [](const SQLRow& row) { return row.text(0) + "=" + row.text(1); });
    });
    EXPECT_EQ(shown, before);
    EXPECT_EQ(store.withConnection([](SQLiteConnection& db) { return version(db); }), 4);
    EXPECT_EQ(store.withConnection(test::staleRows), 0);
    EXPECT_EQ(store.trackPage(TrackSort::artist, false, 5000).tracks,
              store.tracks(TrackSort::artist, false, 5000, 0));
    const auto artists = store.artists(false);
    EXPECT_FALSE(artists.empty());
    EXPECT_TRUE(
        std::ranges::all_of(artists, [](const Artist& a) { return a.albumCount + a.trackCount > 0; }));
}

// A store of the third version gets the triggers that leave a row alone when a write changes
// nothing it shows: a favourite recorded again writes the favourite's row and no track.
TEST_F(LibraryMigrationTest, ThirdVersionStoreGetsTriggersThatLeaveUnchangedRowsAlone) {
    writeFirstVersionStore(path, 1000, 3);
    LibraryStore store(path);
    store.withConnection([](SQLiteConnection& db) {
        EXPECT_EQ(version(db), 4);
        EXPECT_EQ(test::staleRows(db), 0);
        const auto track = db.scalarText("SELECT track_id FROM favorite_tracks LIMIT 1");
        ASSERT_TRUE(track);
        const auto before = *db.scalarInt("SELECT total_changes()");
        db.run("INSERT OR REPLACE INTO favorite_tracks (track_id, created_at) VALUES (?, 1)", {*track});
        EXPECT_EQ(db.scalarInt("SELECT total_changes()"), before + 1);
    });
}

// A first-version store whose rows stop the next script (a unique index that its tracks break) is
// rebuilt: its catalogue emptied for a full pull, what is the account's own kept.
TEST_F(LibraryMigrationTest, StoreThatCannotMigrateIsEmptiedForAFullPull) {
    writeFirstVersionStore(path, 1000);
    const std::string stumbling =
        std::string(libraryMigrations()[1]) + "CREATE UNIQUE INDEX one_track_per_album ON tracks (album_id);";
    const std::vector<std::string_view> migrations{libraryMigrations()[0], stumbling};
    SQLiteConnection db(path);
    const auto downloads = db.scalarInt("SELECT count(*) FROM downloads");
    migrate(db, migrations);
    EXPECT_EQ(version(db), 2);
    for (const char* table : {"tracks", "albums", "artists", "search"}) {
        EXPECT_EQ(db.scalarInt("SELECT count(*) FROM " + std::string(table)), 0) << table;
    }
    EXPECT_EQ(db.scalarInt("SELECT count(*) FROM kv WHERE key LIKE 'library.%'"), 0);
    EXPECT_EQ(db.scalarInt("SELECT count(*) FROM playlists"), 1);
    EXPECT_EQ(db.scalarInt("SELECT count(*) FROM downloads"), downloads);
    EXPECT_EQ(secondVersionObjects(db), 5 + 3 + 13 + 3);
}

// The migration of a large store killed once its script has run, before the commit: the store
// reopens at the first version with every row, and the next open migrates it whole.
TEST_F(LibraryMigrationTest, KilledMigrationLeavesTheFormerVersion) {
    if (test::CrashingChild::role() == "migrate") {
        SQLiteConnection db(test::CrashingChild::given("PATH"));
        migrate(db, libraryMigrations(), [](std::size_t reached) {
            if (reached == libraryMigrations().size()) {
                test::CrashingChild::holdHere();
            }
        });
        return;
    }
    writeFirstVersionStore(path, 100000);
    {
        test::CrashingChild child("migrate", {{"PATH", path.string()}});
        ASSERT_TRUE(child.awaitHeld());
        ASSERT_TRUE(child.kill());
    }
    {
        SQLiteConnection db(path);
        EXPECT_EQ(version(db), 1);
        EXPECT_EQ(secondVersionObjects(db), 0);
        EXPECT_EQ(db.scalarInt("SELECT count(*) FROM tracks"), 100000);
        EXPECT_EQ(db.scalarText("PRAGMA integrity_check"), "ok");
    }
    LibraryStore store(path);
    EXPECT_EQ(store.trackCount(false), 100000);
    EXPECT_EQ(store.withConnection([](SQLiteConnection& db) { return version(db); }), 4);
    EXPECT_EQ(store.withConnection(test::staleRows), 0);
}

} // namespace
} // namespace lyrelle
