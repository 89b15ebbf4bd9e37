#include "Library/LibrarySchema.hpp"
#include "Library/SQLiteError.hpp"
#include "Support/TempDir.hpp"

#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace lyrelle {
namespace {

// Gives each test its own database file and reads the schema back as plain strings and sets. The
// file isn't migrated here, because some tests need it empty or prepared in another way.
class LibrarySchemaTest : public ::testing::Test {
protected:
    // Indexes that SQLite creates by itself for a primary key or a unique constraint have no SQL
    // text, so the test on sql leaves them out. The underscores are escaped because LIKE would
    // otherwise take them for any character. The plain table "search" still passes, since the
    // pattern asks for an underscore after the name.
    std::set<std::string> names(const char* type) {
        // FTS5 keeps its data in shadow tables named after it; SQLite's own tables start "sqlite_".
        const auto rows = db.query("SELECT name FROM sqlite_master WHERE type = ? AND sql IS NOT NULL "
                                   "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
                                   "AND name NOT LIKE 'search\\_%' ESCAPE '\\'",
                                   {type}, [](const SQLRow& row) { return row.text(0); });
        // A set makes the comparison independent of the order in which SQLite lists its objects.
        return {rows.begin(), rows.end()};
    }

    // SQLite reports 0 for a file whose version was never set, so -1 can't be mistaken for a fresh
    // database.
    std::int64_t version() { return db.scalarInt("PRAGMA user_version").value_or(-1); }

    // "name TYPE [notnull] [default X] [pk]" for each column, joined by ", ".
    std::string columns(const std::string& table) {
        // The inner query sorts by cid so that the columns are joined in table order. The pk
        // figure is a position within the key and anything above 0 counts, which is why both
        // columns of pins are marked. A table that doesn't exist has no rows to join, so the
        // result is NULL and becomes an empty string, which matches no expected list.
        return db
            .scalarText("SELECT group_concat(name || ' ' || type || iif(\"notnull\", ' notnull', '') || "
                        "iif(dflt_value IS NULL, '', ' default ' || dflt_value) || iif(pk, ' pk', ''), ', ') "
                        "FROM (SELECT * FROM pragma_table_info(?) ORDER BY cid)",
                        {table})
            .value_or("");
    }

    // Declared before the connection, because members are built in this order and destroyed in
    // reverse: the directory is there when the file is opened, and the connection goes first at
    // the end.
    test::TempDir dir;
    SQLiteConnection db{dir / "library.sqlite"};
};

TEST_F(LibrarySchemaTest, FreshFileGetsEveryTableIndexAndTheCurrentVersion) {
    migrate(db);
    EXPECT_EQ(version(), 4);
    EXPECT_EQ(names("table"),
              (std::set<std::string>{"artists", "albums", "tracks", "playlists", "playlist_entries",
                                     "favorite_tracks", "favorite_albums", "downloads", "pins", "ops",
                                     "plays", "lyrics", "loudness", "notices", "kv", "search"}));
    // Only indexes created by a script appear here; those behind the primary keys are filtered out
    // by names().
    EXPECT_EQ(names("index"), (std::set<std::string>{
                                  "albums_artist", "tracks_album", "tracks_artist", "playlist_entries_list",
                                  "downloads_state", "plays_recent", "tracks_order_artist",
                                  "tracks_order_title", "tracks_order_recent", "albums_order_artist",
                                  "albums_order_title", "albums_order_year", "albums_order_recent"}));
    // The stored figures, names and sort keys are kept by triggers, one for each kind of write.
    EXPECT_EQ(names("trigger"),
              (std::set<std::string>{"tracks_inserted",          "tracks_shown",
                                     "tracks_deleted",           "tracks_moved",
                                     "downloads_inserted",       "downloads_deleted",
                                     "downloads_changed",        "albums_inserted",
                                     "albums_changed",           "albums_deleted",
                                     "artists_inserted",         "artists_changed",
                                     "artists_deleted",          "favorite_tracks_inserted",
                                     "favorite_tracks_deleted",  "favorite_tracks_moved",
                                     "favorite_albums_inserted", "favorite_albums_deleted",
                                     "favorite_albums_moved",    "downloads_shown_inserted",
                                     "downloads_shown_deleted",  "downloads_shown_changed"}));
    EXPECT_TRUE(names("view").empty());
    // SQLite keeps the statement's text as it was written, so even a change of spacing in the
    // script would show. The tokenizer options matter to the search test at the end.
    EXPECT_EQ(db.scalarText("SELECT sql FROM sqlite_master WHERE name = 'search'"),
              "CREATE VIRTUAL TABLE search USING fts5(title, artist, album, genre, "
              "tokenize = 'unicode61 remove_diacritics 2')");
    // The order of the columns counts: with the album fixed, its tracks come out of the index by
    // disc and then by track number, without a sort.
    EXPECT_EQ(db.scalarText("SELECT group_concat(name, ',') FROM pragma_index_info('tracks_album')"),
              "album_id,disc_no,track_no");
    EXPECT_EQ(
        db.scalarInt("SELECT \"desc\" FROM pragma_index_xinfo('plays_recent') WHERE name = 'played_at'"), 1);
}

TEST_F(LibrarySchemaTest, ColumnsAreDeclaredAsStored) {
    migrate(db);
    // Each string follows the format of columns(), in table order. A column declared without a
    // type leaves two spaces, as in "album_artist_key  notnull". The default -1e999 is beyond the
    // range of a double, so SQLite reads it as minus infinity, which sorts before every other
    // number.
    const struct {
        const char* table;
        const char* columns;
    } rows[] = {
        {"artists", "id TEXT pk, name TEXT notnull, name_norm TEXT notnull, rev INTEGER notnull default 0, "
                    "album_count INTEGER notnull default 0, track_count INTEGER notnull default 0, "
                    "artwork_id TEXT"},
        {"albums",
         "id TEXT pk, title TEXT notnull, title_norm TEXT notnull, year INTEGER, artwork_id TEXT, "
         "artist_id TEXT notnull, genre TEXT, created_at REAL notnull, rev INTEGER notnull default 0, "
         "track_count INTEGER notnull default 0, duration_ms INTEGER notnull default 0, "
         "downloaded_count INTEGER notnull default 0, artist_name TEXT notnull default '', "
         "artist_key TEXT, favorite INTEGER notnull default 0"},
        {"tracks",
         "id TEXT pk, title TEXT notnull, title_norm TEXT notnull, track_no INTEGER, "
         "disc_no INTEGER notnull default 1, duration_ms INTEGER notnull default 0, year INTEGER, "
         "codec TEXT notnull, container TEXT notnull, sample_rate INTEGER, bit_depth INTEGER, "
         "channels INTEGER, bitrate INTEGER, web_playable TEXT, compat_state TEXT, "
         "artist_id TEXT notnull, album_id TEXT notnull, genre TEXT, lyrics_state TEXT, "
         "created_at REAL notnull, asset_id TEXT, sha256 TEXT, size_bytes INTEGER notnull default 0, "
         "mime TEXT, compat_size INTEGER, removed_remote INTEGER notnull default 0, "
         "rev INTEGER notnull default 0, album_artist_key  notnull default -1e999, "
         "album_year_key  notnull default -1e999, album_title_key  notnull default -1e999, "
         "artist_name TEXT notnull default '', album_title TEXT notnull default '', "
         "album_artist_name TEXT notnull default '', album_artwork_id TEXT, "
         "favorite INTEGER notnull default 0, download_state TEXT, download_path TEXT"},
        {"playlists", "id TEXT pk, name TEXT notnull, created_at REAL notnull, updated_at REAL notnull, "
                      "base_updated_at TEXT, pending_create INTEGER notnull default 0, "
                      "deleted INTEGER notnull default 0"},
        {"playlist_entries", "entry_id TEXT pk, playlist_id TEXT notnull, track_id TEXT notnull, "
                             "position INTEGER notnull"},
        {"favorite_tracks", "track_id TEXT pk, created_at REAL notnull"},
        {"favorite_albums", "album_id TEXT pk, created_at REAL notnull"},
        {"downloads",
         "track_id TEXT pk, state TEXT notnull, bytes_received INTEGER notnull default 0, "
         "bytes_total INTEGER notnull default 0, rel_path TEXT, asset_id TEXT, sha256 TEXT, "
         "error TEXT, attempts INTEGER notnull default 0, queued_at REAL notnull, completed_at REAL"},
        {"pins", "kind TEXT notnull pk, id TEXT notnull pk"},
        {"ops", "id INTEGER pk, kind TEXT notnull, payload TEXT notnull, created_at REAL notnull, "
                "attempts INTEGER notnull default 0, last_error TEXT"},
        {"plays", "id TEXT pk, track_id TEXT notnull, played_at REAL notnull, "
                  "listened_ms INTEGER notnull default 0, completed INTEGER notnull default 0, "
                  "source TEXT notnull default 'stream', synced INTEGER notnull default 0"},
        {"lyrics", "track_id TEXT pk, json TEXT notnull, fetched_at REAL notnull"},
        {"loudness", "asset_id TEXT pk, lufs REAL notnull, peak REAL notnull"},
        {"notices", "id INTEGER pk, at REAL notnull, text TEXT notnull"},
        {"kv", "key TEXT pk, value TEXT notnull"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(columns(row.table), row.columns) << row.table;
    }
    // The two queues number their rows without ever reusing an id.
    EXPECT_EQ(db.scalarInt("SELECT count(*) FROM sqlite_master WHERE name IN ('ops', 'notices') "
                           "AND sql LIKE '%AUTOINCREMENT%'"),
              2);
}

// Covers a repeated call on the same connection and one on a second connection to the same file,
// which has only the stored version to go by.
TEST_F(LibrarySchemaTest, SecondMigrationChangesNothing) {
    migrate(db);
    // A key under "library." is a sensitive probe: the rebuild of a store that can't migrate
    // clears such keys, so the row would be lost if that path were taken here.
    db.run("INSERT INTO kv (key, value) VALUES ('library.rev', '7')");
    // SQLite raises this counter whenever the schema changes, so an equal value later shows that
    // no table, index or trigger was created or dropped, even by the other connection.
    const auto schemaCookie = db.scalarInt("PRAGMA schema_version");
    migrate(db);
    SQLiteConnection reopened(dir / "library.sqlite");
    migrate(reopened);
    EXPECT_EQ(db.scalarInt("PRAGMA schema_version"), schemaCookie);
    EXPECT_EQ(db.scalarText("SELECT value FROM kv"), "7");
    EXPECT_EQ(version(), 4);
}

TEST_F(LibrarySchemaTest, LaterVersionIsLeftAsItIs) {
    // Version 5 is one above the last known script. The lone table makes any script that runs all
    // the same visible in the list of names.
    db.exec("PRAGMA user_version = 5; CREATE TABLE future (x)");
    migrate(db);
    EXPECT_EQ(version(), 5);
    EXPECT_EQ(names("table"), std::set<std::string>{"future"});
}

TEST_F(LibrarySchemaTest, ScriptFailingHalfWayLeavesNothingBehind) {
    // As on an SQLite build without FTS5: everything before the last statement succeeds.
    const std::string broken =
        std::string(libraryMigrations().front()) + "CREATE VIRTUAL TABLE broken USING nosuchmodule(a);";
    // The views point into the string above, which has to outlive the call to migrate.
    const std::vector<std::string_view> migrations{broken};
    // With no earlier version to rebuild from, the error reaches the caller. A store already at
    // version 1 whose next script fails is emptied and migrated instead.
    EXPECT_THROW(migrate(db, migrations), SQLiteError);
    // The tables and indexes of the first script were created before the failing statement, so
    // finding none shows that the script and its version number are undone together.
    EXPECT_TRUE(names("table").empty());
    EXPECT_TRUE(names("index").empty());
    EXPECT_EQ(version(), 0);

    // The next open tries again.
    migrate(db);
    // Succeeds on the same connection, so the failed attempt may not leave a transaction open.
    EXPECT_EQ(version(), 4);
}

TEST_F(LibrarySchemaTest, MigratingAClosedConnectionFails) {
    db.close();
    // EXPECT_THROW would check only the type of the exception; catching it allows the code and the
    // message to be compared too. 21 is SQLITE_MISUSE.
    try {
        migrate(db);
        FAIL() << "no error";
    } catch (const SQLiteError& error) {
        EXPECT_EQ(error, SQLiteError(21, "closed"));
    }
}

TEST_F(LibrarySchemaTest, DeletingATrackDoesNotCascade) {
    migrate(db);
    // The artist, album and playlist named here have no rows of their own, and the inserts still
    // go through. The search row takes the rowid of its track, which is the link between the two
    // tables.
    db.exec("INSERT INTO tracks (id, title, title_norm, codec, container, artist_id, album_id, created_at) "
            "VALUES ('t1', 'Song', 'song', 'flac', 'flac', 'ar1', 'al1', 0);"
            "INSERT INTO search (rowid, title, artist, album, genre) "
            "  SELECT rowid, title, 'Artist Artist', 'Album', '' FROM tracks;"
            "INSERT INTO downloads (track_id, state, queued_at) VALUES ('t1', 'done', 0);"
            "INSERT INTO playlist_entries VALUES ('e1', 'p1', 't1', 0);"
            "DELETE FROM tracks WHERE id = 't1';");
    // The three rows outlive their track although triggers run on the delete, so code that wants
    // them gone has to remove them itself.
    EXPECT_EQ(db.scalarInt("SELECT count(*) FROM search"), 1);
    EXPECT_EQ(db.scalarInt("SELECT count(*) FROM downloads"), 1);
    EXPECT_EQ(db.scalarInt("SELECT count(*) FROM playlist_entries"), 1);
}

TEST_F(LibrarySchemaTest, SearchFoldsCaseAndDiacritics) {
    migrate(db);
    db.run(
        "INSERT INTO search (rowid, title, artist, album, genre) VALUES (1, 'Café Noir', 'Élodie', '', '')");
    // The two words stand in different columns, title and artist: AND asks only that both occur
    // somewhere in the row. Without the folding no row would match and the result would be empty
    // instead of 1.
    EXPECT_EQ(db.scalarInt("SELECT rowid FROM search WHERE search MATCH 'cafe AND elodie'"), 1);
}

} // namespace
} // namespace lyrelle
