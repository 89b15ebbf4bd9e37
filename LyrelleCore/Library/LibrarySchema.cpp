#include "Library/LibrarySchema.hpp"

#include <array>
#include <charconv>
#include <string>

namespace lyrelle {
namespace {

// Times are REAL seconds since 1970 (playlists.base_updated_at excepted: the server's own stamp),
// booleans 0 or 1, ids text. No foreign keys, triggers or views: the store's statements keep the
// relations.
constexpr std::string_view schemaVersion1 = R"sql(
CREATE TABLE artists (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    name_norm TEXT NOT NULL,
    rev INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE albums (
    id TEXT PRIMARY KEY,
    title TEXT NOT NULL,
    title_norm TEXT NOT NULL,
    year INTEGER,
    artwork_id TEXT,
    artist_id TEXT NOT NULL,
    genre TEXT,
    created_at REAL NOT NULL,
    rev INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX albums_artist ON albums (artist_id);
CREATE TABLE tracks (
    id TEXT PRIMARY KEY,
    title TEXT NOT NULL,
    title_norm TEXT NOT NULL,
    track_no INTEGER,
    disc_no INTEGER NOT NULL DEFAULT 1,
    duration_ms INTEGER NOT NULL DEFAULT 0,
    year INTEGER,
    codec TEXT NOT NULL,
    container TEXT NOT NULL,
    sample_rate INTEGER,
    bit_depth INTEGER,
    channels INTEGER,
    bitrate INTEGER,
    web_playable TEXT,
    compat_state TEXT,
    artist_id TEXT NOT NULL,
    album_id TEXT NOT NULL,
    genre TEXT,
    lyrics_state TEXT,
    created_at REAL NOT NULL,
    asset_id TEXT,
    sha256 TEXT,
    size_bytes INTEGER NOT NULL DEFAULT 0,
    mime TEXT,
    compat_size INTEGER,
    removed_remote INTEGER NOT NULL DEFAULT 0,
    rev INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX tracks_album ON tracks (album_id, disc_no, track_no);
CREATE INDEX tracks_artist ON tracks (artist_id);
CREATE TABLE playlists (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    created_at REAL NOT NULL,
    updated_at REAL NOT NULL,
    base_updated_at TEXT,
    pending_create INTEGER NOT NULL DEFAULT 0,
    deleted INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE playlist_entries (
    entry_id TEXT PRIMARY KEY,
    playlist_id TEXT NOT NULL,
    track_id TEXT NOT NULL,
    position INTEGER NOT NULL
);
CREATE INDEX playlist_entries_list ON playlist_entries (playlist_id, position);
CREATE TABLE favorite_tracks (
    track_id TEXT PRIMARY KEY,
    created_at REAL NOT NULL
);
CREATE TABLE favorite_albums (
    album_id TEXT PRIMARY KEY,
    created_at REAL NOT NULL
);
CREATE TABLE downloads (
    track_id TEXT PRIMARY KEY,
    state TEXT NOT NULL,
    bytes_received INTEGER NOT NULL DEFAULT 0,
    bytes_total INTEGER NOT NULL DEFAULT 0,
    rel_path TEXT,
    asset_id TEXT,
    sha256 TEXT,
    error TEXT,
    attempts INTEGER NOT NULL DEFAULT 0,
    queued_at REAL NOT NULL,
    completed_at REAL
);
CREATE INDEX downloads_state ON downloads (state, queued_at);
CREATE TABLE pins (
    kind TEXT NOT NULL,
    id TEXT NOT NULL,
    PRIMARY KEY (kind, id)
);
CREATE TABLE ops (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    kind TEXT NOT NULL,
    payload TEXT NOT NULL,
    created_at REAL NOT NULL,
    attempts INTEGER NOT NULL DEFAULT 0,
    last_error TEXT
);
CREATE TABLE plays (
    id TEXT PRIMARY KEY,
    track_id TEXT NOT NULL,
    played_at REAL NOT NULL,
    listened_ms INTEGER NOT NULL DEFAULT 0,
    completed INTEGER NOT NULL DEFAULT 0,
    source TEXT NOT NULL DEFAULT 'stream',
    synced INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX plays_recent ON plays (played_at DESC);
CREATE TABLE lyrics (
    track_id TEXT PRIMARY KEY,
    json TEXT NOT NULL,
    fetched_at REAL NOT NULL
);
CREATE TABLE loudness (
    asset_id TEXT PRIMARY KEY,
    lufs REAL NOT NULL,
    peak REAL NOT NULL
);
CREATE TABLE notices (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    at REAL NOT NULL,
    text TEXT NOT NULL
);
CREATE TABLE kv (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL
);
CREATE VIRTUAL TABLE search USING fts5(title, artist, album, genre, tokenize = 'unicode61 remove_diacritics 2');
)sql";

constexpr std::array<std::string_view, 1> scripts = {schemaVersion1};

std::string setVersion(std::size_t version) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, version).ptr;
    return "PRAGMA user_version = " + std::string(digits, end);
}

} // namespace

std::span<const std::string_view> libraryMigrations() {
    return scripts;
}

void migrate(SQLiteConnection& db, std::span<const std::string_view> migrations) {
    if (db.scalarInt("PRAGMA user_version").value_or(0) > 0) {
        return;
    }
    db.transaction([&] {
        for (const std::string_view script : migrations) {
            db.exec(script);
        }
        db.exec(setVersion(migrations.size()));
    });
}

} // namespace lyrelle
