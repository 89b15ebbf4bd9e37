/*
 * Builds and upgrades the library's SQLite schema from an ordered list of scripts and the
 * database's user_version, which counts the scripts already applied. migrate runs the outstanding
 * ones and stores the new count in one transaction; when an upgrade fails with an SQLite error, it
 * tries once more in a second transaction that empties the catalogue first. The scripts add copied
 * names, counts and sort keys that triggers keep in step. The indexes behind the list orders can
 * also be dropped and rebuilt on their own, which needs the columns of version 3. No state is kept
 * here between calls.
 */
#include "Library/LibrarySchema.hpp"

#include "Library/SQLiteError.hpp"

#include <array>
#include <charconv>
#include <cstdint>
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

// Version 2 serves the track list and the album grid from stored keys and figures instead of joining
// and counting every row for each page. Each track carries its album's sort keys (album artist's
// name, year, title), and each order has an index; a key that the joins would read as NULL (no
// year, no album, no album artist) is kept as -1e999 (negative infinity), which sorts before every
// number and text as NULL does, so the index orders exactly as the joins did and a page can start
// after a row by comparing its keys, which NULL would not allow. Each album carries its track count,
// total duration and number of finished downloads. Triggers keep both exact on every write, in the
// write's own transaction, whichever statement makes it; a track inserted with its keys already
// right (as the catalogue writes insert them) is not written twice.
// The downloaded count goes from the album's tracks to their downloads: joined the other way, through
// downloads_state, it would read every finished download for each album.
constexpr std::string_view schemaVersion2 = R"sql(
ALTER TABLE albums ADD COLUMN track_count INTEGER NOT NULL DEFAULT 0;
ALTER TABLE albums ADD COLUMN duration_ms INTEGER NOT NULL DEFAULT 0;
ALTER TABLE albums ADD COLUMN downloaded_count INTEGER NOT NULL DEFAULT 0;
ALTER TABLE tracks ADD COLUMN album_artist_key NOT NULL DEFAULT -1e999;
ALTER TABLE tracks ADD COLUMN album_year_key NOT NULL DEFAULT -1e999;
ALTER TABLE tracks ADD COLUMN album_title_key NOT NULL DEFAULT -1e999;
ALTER TABLE tracks ADD COLUMN track_no_key AS (coalesce(track_no, -1e999)) VIRTUAL;
ALTER TABLE tracks ADD COLUMN newest_key AS (-created_at) VIRTUAL;
UPDATE albums SET
    track_count = (SELECT count(*) FROM tracks t WHERE t.album_id = albums.id),
    duration_ms = (SELECT coalesce(sum(t.duration_ms), 0) FROM tracks t WHERE t.album_id = albums.id),
    downloaded_count = (SELECT count(*) FROM tracks t WHERE t.album_id = albums.id
                        AND EXISTS (SELECT 1 FROM downloads d WHERE d.track_id = t.id AND d.state = 'done'));
UPDATE tracks SET
    album_artist_key = coalesce((SELECT aar.name_norm FROM albums al JOIN artists aar ON aar.id = al.artist_id
                                 WHERE al.id = tracks.album_id), -1e999),
    album_year_key = coalesce((SELECT al.year FROM albums al WHERE al.id = tracks.album_id), -1e999),
    album_title_key = coalesce((SELECT al.title_norm FROM albums al WHERE al.id = tracks.album_id), -1e999);
CREATE INDEX tracks_order_artist ON tracks (album_artist_key, album_year_key, album_title_key, disc_no, track_no_key);
CREATE INDEX tracks_order_title ON tracks (title_norm);
CREATE INDEX tracks_order_recent ON tracks (newest_key, album_title_key, disc_no, track_no_key);

CREATE TRIGGER tracks_inserted AFTER INSERT ON tracks BEGIN
    UPDATE albums SET track_count = track_count + 1, duration_ms = duration_ms + NEW.duration_ms,
        downloaded_count = downloaded_count
            + EXISTS (SELECT 1 FROM downloads d WHERE d.track_id = NEW.id AND d.state = 'done')
    WHERE id = NEW.album_id;
END;
CREATE TRIGGER tracks_keyed AFTER INSERT ON tracks
WHEN NEW.album_artist_key IS NOT coalesce((SELECT aar.name_norm FROM albums al JOIN artists aar
                                           ON aar.id = al.artist_id WHERE al.id = NEW.album_id), -1e999)
    OR NEW.album_year_key IS NOT coalesce((SELECT al.year FROM albums al WHERE al.id = NEW.album_id), -1e999)
    OR NEW.album_title_key IS NOT coalesce((SELECT al.title_norm FROM albums al WHERE al.id = NEW.album_id), -1e999)
BEGIN
    UPDATE tracks SET
        album_artist_key = coalesce((SELECT aar.name_norm FROM albums al JOIN artists aar ON aar.id = al.artist_id
                                     WHERE al.id = NEW.album_id), -1e999),
        album_year_key = coalesce((SELECT al.year FROM albums al WHERE al.id = NEW.album_id), -1e999),
        album_title_key = coalesce((SELECT al.title_norm FROM albums al WHERE al.id = NEW.album_id), -1e999)
    WHERE rowid = NEW.rowid;
END;
CREATE TRIGGER tracks_deleted AFTER DELETE ON tracks BEGIN
    UPDATE albums SET track_count = track_count - 1, duration_ms = duration_ms - OLD.duration_ms,
        downloaded_count = downloaded_count
            - EXISTS (SELECT 1 FROM downloads d WHERE d.track_id = OLD.id AND d.state = 'done')
    WHERE id = OLD.album_id;
END;
CREATE TRIGGER tracks_moved AFTER UPDATE OF id, album_id, duration_ms ON tracks
WHEN OLD.id IS NOT NEW.id OR OLD.album_id IS NOT NEW.album_id OR OLD.duration_ms IS NOT NEW.duration_ms BEGIN
    UPDATE albums SET track_count = track_count - 1, duration_ms = duration_ms - OLD.duration_ms,
        downloaded_count = downloaded_count
            - EXISTS (SELECT 1 FROM downloads d WHERE d.track_id = OLD.id AND d.state = 'done')
    WHERE id = OLD.album_id;
    UPDATE albums SET track_count = track_count + 1, duration_ms = duration_ms + NEW.duration_ms,
        downloaded_count = downloaded_count
            + EXISTS (SELECT 1 FROM downloads d WHERE d.track_id = NEW.id AND d.state = 'done')
    WHERE id = NEW.album_id;
    UPDATE tracks SET
        album_artist_key = coalesce((SELECT aar.name_norm FROM albums al JOIN artists aar ON aar.id = al.artist_id
                                     WHERE al.id = NEW.album_id), -1e999),
        album_year_key = coalesce((SELECT al.year FROM albums al WHERE al.id = NEW.album_id), -1e999),
        album_title_key = coalesce((SELECT al.title_norm FROM albums al WHERE al.id = NEW.album_id), -1e999)
    WHERE rowid = NEW.rowid AND OLD.album_id IS NOT NEW.album_id;
END;

CREATE TRIGGER downloads_inserted AFTER INSERT ON downloads WHEN NEW.state = 'done' BEGIN
    UPDATE albums SET downloaded_count = downloaded_count + 1
    WHERE id = (SELECT album_id FROM tracks WHERE id = NEW.track_id);
END;
CREATE TRIGGER downloads_deleted AFTER DELETE ON downloads WHEN OLD.state = 'done' BEGIN
    UPDATE albums SET downloaded_count = downloaded_count - 1
    WHERE id = (SELECT album_id FROM tracks WHERE id = OLD.track_id);
END;
CREATE TRIGGER downloads_changed AFTER UPDATE OF track_id, state ON downloads
WHEN (OLD.state = 'done' OR NEW.state = 'done') AND (OLD.state IS NOT NEW.state OR OLD.track_id IS NOT NEW.track_id) BEGIN
    UPDATE albums SET downloaded_count = downloaded_count - 1
    WHERE OLD.state = 'done' AND id = (SELECT album_id FROM tracks WHERE id = OLD.track_id);
    UPDATE albums SET downloaded_count = downloaded_count + 1
    WHERE NEW.state = 'done' AND id = (SELECT album_id FROM tracks WHERE id = NEW.track_id);
END;

CREATE TRIGGER albums_inserted AFTER INSERT ON albums BEGIN
    UPDATE albums SET
        track_count = (SELECT count(*) FROM tracks t WHERE t.album_id = NEW.id),
        duration_ms = (SELECT coalesce(sum(t.duration_ms), 0) FROM tracks t WHERE t.album_id = NEW.id),
        downloaded_count = (SELECT count(*) FROM tracks t WHERE t.album_id = NEW.id
                        AND EXISTS (SELECT 1 FROM downloads d WHERE d.track_id = t.id AND d.state = 'done'))
    WHERE rowid = NEW.rowid;
    UPDATE tracks SET
        album_artist_key = coalesce((SELECT aar.name_norm FROM artists aar WHERE aar.id = NEW.artist_id), -1e999),
        album_year_key = coalesce(NEW.year, -1e999), album_title_key = NEW.title_norm
    WHERE album_id = NEW.id;
END;
CREATE TRIGGER albums_changed AFTER UPDATE OF id, title_norm, year, artist_id ON albums
WHEN OLD.id IS NOT NEW.id OR OLD.title_norm IS NOT NEW.title_norm OR OLD.year IS NOT NEW.year
    OR OLD.artist_id IS NOT NEW.artist_id BEGIN
    UPDATE tracks SET album_artist_key = -1e999, album_year_key = -1e999, album_title_key = -1e999
    WHERE album_id = OLD.id AND OLD.id IS NOT NEW.id;
    UPDATE albums SET
        track_count = (SELECT count(*) FROM tracks t WHERE t.album_id = NEW.id),
        duration_ms = (SELECT coalesce(sum(t.duration_ms), 0) FROM tracks t WHERE t.album_id = NEW.id),
        downloaded_count = (SELECT count(*) FROM tracks t WHERE t.album_id = NEW.id
                        AND EXISTS (SELECT 1 FROM downloads d WHERE d.track_id = t.id AND d.state = 'done'))
    WHERE rowid = NEW.rowid AND OLD.id IS NOT NEW.id;
    UPDATE tracks SET
        album_artist_key = coalesce((SELECT aar.name_norm FROM artists aar WHERE aar.id = NEW.artist_id), -1e999),
        album_year_key = coalesce(NEW.year, -1e999), album_title_key = NEW.title_norm
    WHERE album_id = NEW.id;
END;
CREATE TRIGGER albums_deleted AFTER DELETE ON albums BEGIN
    UPDATE tracks SET album_artist_key = -1e999, album_year_key = -1e999, album_title_key = -1e999
    WHERE album_id = OLD.id;
END;

CREATE TRIGGER artists_inserted AFTER INSERT ON artists BEGIN
    UPDATE tracks SET album_artist_key = NEW.name_norm
    WHERE album_id IN (SELECT id FROM albums WHERE artist_id = NEW.id);
END;
CREATE TRIGGER artists_changed AFTER UPDATE OF id, name_norm ON artists
WHEN OLD.id IS NOT NEW.id OR OLD.name_norm IS NOT NEW.name_norm BEGIN
    UPDATE tracks SET album_artist_key = -1e999
    WHERE OLD.id IS NOT NEW.id AND album_id IN (SELECT id FROM albums WHERE artist_id = OLD.id);
    UPDATE tracks SET album_artist_key = NEW.name_norm
    WHERE album_id IN (SELECT id FROM albums WHERE artist_id = NEW.id);
END;
CREATE TRIGGER artists_deleted AFTER DELETE ON artists BEGIN
    UPDATE tracks SET album_artist_key = -1e999
    WHERE album_id IN (SELECT id FROM albums WHERE artist_id = OLD.id);
END;
)sql";

// Version 3 serves the track list, the album grid and the artists page from their own rows: each
// track carries what it shows of its artist and album (names, album title, artwork), whether it is
// a favourite and its download's state and file; each album its artist's name and sort key and
// whether it is a favourite, with an index for each order of the grid; each artist its album count,
// track count and picture. The triggers of version 2 that kept the keys are replaced by ones
// that keep these too. What a row shows of a row that is missing reads as the joins read it: an
// empty name, no artwork, a NULL key (-1e999 on tracks, as in version 2). Each lookup is an aggregate
// over the one row an id names, so it answers one row, with those defaults, even when there is none.
constexpr std::string_view schemaVersion3 = R"sql(
ALTER TABLE artists ADD COLUMN album_count INTEGER NOT NULL DEFAULT 0;
ALTER TABLE artists ADD COLUMN track_count INTEGER NOT NULL DEFAULT 0;
ALTER TABLE artists ADD COLUMN artwork_id TEXT;
ALTER TABLE albums ADD COLUMN artist_name TEXT NOT NULL DEFAULT '';
ALTER TABLE albums ADD COLUMN artist_key TEXT;
ALTER TABLE albums ADD COLUMN favorite INTEGER NOT NULL DEFAULT 0;
ALTER TABLE tracks ADD COLUMN artist_name TEXT NOT NULL DEFAULT '';
ALTER TABLE tracks ADD COLUMN album_title TEXT NOT NULL DEFAULT '';
ALTER TABLE tracks ADD COLUMN album_artist_name TEXT NOT NULL DEFAULT '';
ALTER TABLE tracks ADD COLUMN album_artwork_id TEXT;
ALTER TABLE tracks ADD COLUMN favorite INTEGER NOT NULL DEFAULT 0;
ALTER TABLE tracks ADD COLUMN download_state TEXT;
ALTER TABLE tracks ADD COLUMN download_path TEXT;
DROP TRIGGER tracks_inserted;
DROP TRIGGER tracks_keyed;
DROP TRIGGER tracks_deleted;
DROP TRIGGER tracks_moved;
DROP TRIGGER albums_inserted;
DROP TRIGGER albums_changed;
DROP TRIGGER albums_deleted;
DROP TRIGGER artists_inserted;
DROP TRIGGER artists_changed;
DROP TRIGGER artists_deleted;

UPDATE albums SET (artist_name, artist_key) =
    (SELECT coalesce(max(name), ''), max(name_norm) FROM artists WHERE id = albums.artist_id),
    favorite = EXISTS (SELECT 1 FROM favorite_albums WHERE album_id = albums.id);
UPDATE tracks SET
    (album_artist_key, album_year_key, album_title_key, album_title, album_artist_name, album_artwork_id) =
        (SELECT coalesce(max(artist_key), -1e999), coalesce(max(year), -1e999), coalesce(max(title_norm), -1e999),
                coalesce(max(title), ''), coalesce(max(artist_name), ''), max(artwork_id)
         FROM albums WHERE id = tracks.album_id),
    artist_name = (SELECT coalesce(max(name), '') FROM artists WHERE id = tracks.artist_id),
    favorite = EXISTS (SELECT 1 FROM favorite_tracks WHERE track_id = tracks.id),
    (download_state, download_path) = (SELECT max(state), max(rel_path) FROM downloads WHERE track_id = tracks.id);
UPDATE artists SET
    album_count = (SELECT count(*) FROM albums WHERE artist_id = artists.id),
    track_count = (SELECT count(*) FROM tracks WHERE artist_id = artists.id),
    artwork_id = (SELECT artwork_id FROM albums WHERE artist_id = artists.id AND artwork_id IS NOT NULL
                  ORDER BY year DESC LIMIT 1);
CREATE INDEX albums_order_artist ON albums (artist_key, year, title_norm);
CREATE INDEX albums_order_title ON albums (title_norm);
CREATE INDEX albums_order_year ON albums (year DESC, title_norm);
CREATE INDEX albums_order_recent ON albums (created_at DESC, title_norm);

CREATE TRIGGER tracks_inserted AFTER INSERT ON tracks BEGIN
    UPDATE albums SET track_count = track_count + 1, duration_ms = duration_ms + NEW.duration_ms,
        downloaded_count = downloaded_count
            + EXISTS (SELECT 1 FROM downloads d WHERE d.track_id = NEW.id AND d.state = 'done')
    WHERE id = NEW.album_id;
    UPDATE artists SET track_count = track_count + 1 WHERE id = NEW.artist_id;
END;
CREATE TRIGGER tracks_shown AFTER INSERT ON tracks
WHEN (NEW.album_artist_key, NEW.album_year_key, NEW.album_title_key, NEW.album_title, NEW.album_artist_name,
      NEW.album_artwork_id, NEW.artist_name) IS NOT
    (SELECT coalesce(max(artist_key), -1e999), coalesce(max(year), -1e999), coalesce(max(title_norm), -1e999),
            coalesce(max(title), ''), coalesce(max(artist_name), ''), max(artwork_id),
            (SELECT coalesce(max(name), '') FROM artists WHERE id = NEW.artist_id)
     FROM albums WHERE id = NEW.album_id)
    OR (NEW.favorite, NEW.download_state, NEW.download_path) IS NOT
    (SELECT EXISTS (SELECT 1 FROM favorite_tracks WHERE track_id = NEW.id), max(state), max(rel_path)
     FROM downloads WHERE track_id = NEW.id)
BEGIN
    UPDATE tracks SET
        (album_artist_key, album_year_key, album_title_key, album_title, album_artist_name, album_artwork_id) =
            (SELECT coalesce(max(artist_key), -1e999), coalesce(max(year), -1e999),
                    coalesce(max(title_norm), -1e999), coalesce(max(title), ''), coalesce(max(artist_name), ''),
                    max(artwork_id)
             FROM albums WHERE id = NEW.album_id),
        artist_name = (SELECT coalesce(max(name), '') FROM artists WHERE id = NEW.artist_id),
        favorite = EXISTS (SELECT 1 FROM favorite_tracks WHERE track_id = NEW.id),
        (download_state, download_path) = (SELECT max(state), max(rel_path) FROM downloads WHERE track_id = NEW.id)
    WHERE rowid = NEW.rowid;
END;
CREATE TRIGGER tracks_deleted AFTER DELETE ON tracks BEGIN
    UPDATE albums SET track_count = track_count - 1, duration_ms = duration_ms - OLD.duration_ms,
        downloaded_count = downloaded_count
            - EXISTS (SELECT 1 FROM downloads d WHERE d.track_id = OLD.id AND d.state = 'done')
    WHERE id = OLD.album_id;
    UPDATE artists SET track_count = track_count - 1 WHERE id = OLD.artist_id;
END;
CREATE TRIGGER tracks_moved AFTER UPDATE OF id, album_id, artist_id, duration_ms ON tracks
WHEN OLD.id IS NOT NEW.id OR OLD.album_id IS NOT NEW.album_id OR OLD.artist_id IS NOT NEW.artist_id
    OR OLD.duration_ms IS NOT NEW.duration_ms BEGIN
    UPDATE albums SET track_count = track_count - 1, duration_ms = duration_ms - OLD.duration_ms,
        downloaded_count = downloaded_count
            - EXISTS (SELECT 1 FROM downloads d WHERE d.track_id = OLD.id AND d.state = 'done')
    WHERE id = OLD.album_id;
    UPDATE albums SET track_count = track_count + 1, duration_ms = duration_ms + NEW.duration_ms,
        downloaded_count = downloaded_count
            + EXISTS (SELECT 1 FROM downloads d WHERE d.track_id = NEW.id AND d.state = 'done')
    WHERE id = NEW.album_id;
    UPDATE artists SET track_count = track_count - 1 WHERE id = OLD.artist_id AND OLD.artist_id IS NOT NEW.artist_id;
    UPDATE artists SET track_count = track_count + 1 WHERE id = NEW.artist_id AND OLD.artist_id IS NOT NEW.artist_id;
    UPDATE tracks SET
        (album_artist_key, album_year_key, album_title_key, album_title, album_artist_name, album_artwork_id) =
            (SELECT coalesce(max(artist_key), -1e999), coalesce(max(year), -1e999),
                    coalesce(max(title_norm), -1e999), coalesce(max(title), ''), coalesce(max(artist_name), ''),
                    max(artwork_id)
             FROM albums WHERE id = NEW.album_id),
        artist_name = (SELECT coalesce(max(name), '') FROM artists WHERE id = NEW.artist_id)
    WHERE rowid = NEW.rowid AND (OLD.album_id IS NOT NEW.album_id OR OLD.artist_id IS NOT NEW.artist_id);
    UPDATE tracks SET favorite = EXISTS (SELECT 1 FROM favorite_tracks WHERE track_id = NEW.id),
        (download_state, download_path) = (SELECT max(state), max(rel_path) FROM downloads WHERE track_id = NEW.id)
    WHERE rowid = NEW.rowid AND OLD.id IS NOT NEW.id;
END;

CREATE TRIGGER favorite_tracks_inserted AFTER INSERT ON favorite_tracks BEGIN
    UPDATE tracks SET favorite = 1 WHERE id = NEW.track_id;
END;
CREATE TRIGGER favorite_tracks_deleted AFTER DELETE ON favorite_tracks BEGIN
    UPDATE tracks SET favorite = 0 WHERE id = OLD.track_id;
END;
CREATE TRIGGER favorite_tracks_moved AFTER UPDATE OF track_id ON favorite_tracks
WHEN OLD.track_id IS NOT NEW.track_id BEGIN
    UPDATE tracks SET favorite = 0 WHERE id = OLD.track_id;
    UPDATE tracks SET favorite = 1 WHERE id = NEW.track_id;
END;
CREATE TRIGGER favorite_albums_inserted AFTER INSERT ON favorite_albums BEGIN
    UPDATE albums SET favorite = 1 WHERE id = NEW.album_id;
END;
CREATE TRIGGER favorite_albums_deleted AFTER DELETE ON favorite_albums BEGIN
    UPDATE albums SET favorite = 0 WHERE id = OLD.album_id;
END;
CREATE TRIGGER favorite_albums_moved AFTER UPDATE OF album_id ON favorite_albums
WHEN OLD.album_id IS NOT NEW.album_id BEGIN
    UPDATE albums SET favorite = 0 WHERE id = OLD.album_id;
    UPDATE albums SET favorite = 1 WHERE id = NEW.album_id;
END;
CREATE TRIGGER downloads_shown_inserted AFTER INSERT ON downloads BEGIN
    UPDATE tracks SET download_state = NEW.state, download_path = NEW.rel_path WHERE id = NEW.track_id;
END;
CREATE TRIGGER downloads_shown_deleted AFTER DELETE ON downloads BEGIN
    UPDATE tracks SET download_state = NULL, download_path = NULL WHERE id = OLD.track_id;
END;
CREATE TRIGGER downloads_shown_changed AFTER UPDATE OF track_id, state, rel_path ON downloads
WHEN (OLD.track_id, OLD.state, OLD.rel_path) IS NOT (NEW.track_id, NEW.state, NEW.rel_path) BEGIN
    UPDATE tracks SET download_state = NULL, download_path = NULL
    WHERE id = OLD.track_id AND OLD.track_id IS NOT NEW.track_id;
    UPDATE tracks SET download_state = NEW.state, download_path = NEW.rel_path WHERE id = NEW.track_id;
END;

CREATE TRIGGER albums_inserted AFTER INSERT ON albums BEGIN
    UPDATE albums SET
        track_count = (SELECT count(*) FROM tracks t WHERE t.album_id = NEW.id),
        duration_ms = (SELECT coalesce(sum(t.duration_ms), 0) FROM tracks t WHERE t.album_id = NEW.id),
        downloaded_count = (SELECT count(*) FROM tracks t WHERE t.album_id = NEW.id
                        AND EXISTS (SELECT 1 FROM downloads d WHERE d.track_id = t.id AND d.state = 'done')),
        (artist_name, artist_key) =
            (SELECT coalesce(max(name), ''), max(name_norm) FROM artists WHERE id = NEW.artist_id),
        favorite = EXISTS (SELECT 1 FROM favorite_albums WHERE album_id = NEW.id)
    WHERE rowid = NEW.rowid;
    UPDATE tracks SET
        (album_artist_key, album_year_key, album_title_key, album_title, album_artist_name, album_artwork_id) =
            (SELECT coalesce(artist_key, -1e999), coalesce(year, -1e999), title_norm, title, artist_name, artwork_id
             FROM albums WHERE rowid = NEW.rowid)
    WHERE album_id = NEW.id;
    UPDATE artists SET album_count = album_count + 1,
        artwork_id = (SELECT artwork_id FROM albums WHERE artist_id = NEW.artist_id AND artwork_id IS NOT NULL
                      ORDER BY year DESC LIMIT 1)
    WHERE id = NEW.artist_id;
END;
CREATE TRIGGER albums_changed AFTER UPDATE OF id, title, title_norm, year, artwork_id, artist_id ON albums
WHEN (OLD.id, OLD.title, OLD.title_norm, OLD.year, OLD.artwork_id, OLD.artist_id)
    IS NOT (NEW.id, NEW.title, NEW.title_norm, NEW.year, NEW.artwork_id, NEW.artist_id) BEGIN
    UPDATE tracks SET album_artist_key = -1e999, album_year_key = -1e999, album_title_key = -1e999,
        album_title = '', album_artist_name = '', album_artwork_id = NULL
    WHERE album_id = OLD.id AND OLD.id IS NOT NEW.id;
    UPDATE albums SET
        track_count = (SELECT count(*) FROM tracks t WHERE t.album_id = NEW.id),
        duration_ms = (SELECT coalesce(sum(t.duration_ms), 0) FROM tracks t WHERE t.album_id = NEW.id),
        downloaded_count = (SELECT count(*) FROM tracks t WHERE t.album_id = NEW.id
                        AND EXISTS (SELECT 1 FROM downloads d WHERE d.track_id = t.id AND d.state = 'done')),
        favorite = EXISTS (SELECT 1 FROM favorite_albums WHERE album_id = NEW.id)
    WHERE rowid = NEW.rowid AND OLD.id IS NOT NEW.id;
    UPDATE albums SET (artist_name, artist_key) =
        (SELECT coalesce(max(name), ''), max(name_norm) FROM artists WHERE id = NEW.artist_id)
    WHERE rowid = NEW.rowid AND OLD.artist_id IS NOT NEW.artist_id;
    UPDATE tracks SET
        (album_artist_key, album_year_key, album_title_key, album_title, album_artist_name, album_artwork_id) =
            (SELECT coalesce(artist_key, -1e999), coalesce(year, -1e999), title_norm, title, artist_name, artwork_id
             FROM albums WHERE rowid = NEW.rowid)
    WHERE album_id = NEW.id;
    UPDATE artists SET album_count = album_count - 1 WHERE id = OLD.artist_id AND OLD.artist_id IS NOT NEW.artist_id;
    UPDATE artists SET album_count = album_count + 1 WHERE id = NEW.artist_id AND OLD.artist_id IS NOT NEW.artist_id;
    UPDATE artists SET
        artwork_id = (SELECT al.artwork_id FROM albums al WHERE al.artist_id = artists.id
                      AND al.artwork_id IS NOT NULL ORDER BY al.year DESC LIMIT 1)
    WHERE id IN (OLD.artist_id, NEW.artist_id);
END;
CREATE TRIGGER albums_deleted AFTER DELETE ON albums BEGIN
    UPDATE tracks SET album_artist_key = -1e999, album_year_key = -1e999, album_title_key = -1e999,
        album_title = '', album_artist_name = '', album_artwork_id = NULL
    WHERE album_id = OLD.id;
    UPDATE artists SET album_count = album_count - 1,
        artwork_id = (SELECT artwork_id FROM albums WHERE artist_id = OLD.artist_id AND artwork_id IS NOT NULL
                      ORDER BY year DESC LIMIT 1)
    WHERE id = OLD.artist_id;
END;

CREATE TRIGGER artists_inserted AFTER INSERT ON artists BEGIN
    UPDATE artists SET
        album_count = (SELECT count(*) FROM albums WHERE artist_id = NEW.id),
        track_count = (SELECT count(*) FROM tracks WHERE artist_id = NEW.id),
        artwork_id = (SELECT artwork_id FROM albums WHERE artist_id = NEW.id AND artwork_id IS NOT NULL
                      ORDER BY year DESC LIMIT 1)
    WHERE rowid = NEW.rowid;
    UPDATE albums SET artist_name = NEW.name, artist_key = NEW.name_norm WHERE artist_id = NEW.id;
    UPDATE tracks SET album_artist_key = NEW.name_norm, album_artist_name = NEW.name
    WHERE album_id IN (SELECT id FROM albums WHERE artist_id = NEW.id);
    UPDATE tracks SET artist_name = NEW.name WHERE artist_id = NEW.id;
END;
CREATE TRIGGER artists_changed AFTER UPDATE OF id, name, name_norm ON artists
WHEN (OLD.id, OLD.name, OLD.name_norm) IS NOT (NEW.id, NEW.name, NEW.name_norm) BEGIN
    UPDATE albums SET artist_name = '', artist_key = NULL WHERE OLD.id IS NOT NEW.id AND artist_id = OLD.id;
    UPDATE tracks SET album_artist_key = -1e999, album_artist_name = ''
    WHERE OLD.id IS NOT NEW.id AND album_id IN (SELECT id FROM albums WHERE artist_id = OLD.id);
    UPDATE tracks SET artist_name = '' WHERE OLD.id IS NOT NEW.id AND artist_id = OLD.id;
    UPDATE artists SET
        album_count = (SELECT count(*) FROM albums WHERE artist_id = NEW.id),
        track_count = (SELECT count(*) FROM tracks WHERE artist_id = NEW.id),
        artwork_id = (SELECT artwork_id FROM albums WHERE artist_id = NEW.id AND artwork_id IS NOT NULL
                      ORDER BY year DESC LIMIT 1)
    WHERE rowid = NEW.rowid AND OLD.id IS NOT NEW.id;
    UPDATE albums SET artist_name = NEW.name, artist_key = NEW.name_norm WHERE artist_id = NEW.id;
    UPDATE tracks SET album_artist_key = NEW.name_norm, album_artist_name = NEW.name
    WHERE album_id IN (SELECT id FROM albums WHERE artist_id = NEW.id);
    UPDATE tracks SET artist_name = NEW.name WHERE artist_id = NEW.id;
END;
CREATE TRIGGER artists_deleted AFTER DELETE ON artists BEGIN
    UPDATE albums SET artist_name = '', artist_key = NULL WHERE artist_id = OLD.id;
    UPDATE tracks SET album_artist_key = -1e999, album_artist_name = ''
    WHERE album_id IN (SELECT id FROM albums WHERE artist_id = OLD.id);
    UPDATE tracks SET artist_name = '' WHERE artist_id = OLD.id;
END;
)sql";

// Version 4 leaves alone the rows that a write would not change. A sync pass sends again rows that
// the store already holds as they are: rewriting each one, and each index over its columns, with
// the triggers rewriting what it shows elsewhere, made a pass of 1,000 unchanged tracks cost five
// times what it did in version 2. The catalogue's upserts update a row only when a value differs
// (their DO UPDATE has a WHERE), and each trigger's UPDATE writes only rows whose stored value
// differs from the one it would set.
constexpr std::string_view schemaVersion4 = R"sql(
DROP TRIGGER tracks_moved;
DROP TRIGGER favorite_tracks_inserted;
DROP TRIGGER favorite_tracks_deleted;
DROP TRIGGER favorite_tracks_moved;
DROP TRIGGER favorite_albums_inserted;
DROP TRIGGER favorite_albums_deleted;
DROP TRIGGER favorite_albums_moved;
DROP TRIGGER downloads_shown_inserted;
DROP TRIGGER downloads_shown_deleted;
DROP TRIGGER downloads_shown_changed;
DROP TRIGGER albums_inserted;
DROP TRIGGER albums_changed;
DROP TRIGGER albums_deleted;
DROP TRIGGER artists_inserted;
DROP TRIGGER artists_changed;
DROP TRIGGER artists_deleted;

CREATE TRIGGER tracks_moved AFTER UPDATE OF id, album_id, artist_id, duration_ms ON tracks
WHEN OLD.id IS NOT NEW.id OR OLD.album_id IS NOT NEW.album_id OR OLD.artist_id IS NOT NEW.artist_id
    OR OLD.duration_ms IS NOT NEW.duration_ms BEGIN
    UPDATE albums SET track_count = track_count - 1, duration_ms = duration_ms - OLD.duration_ms,
        downloaded_count = downloaded_count
            - EXISTS (SELECT 1 FROM downloads d WHERE d.track_id = OLD.id AND d.state = 'done')
    WHERE id = OLD.album_id;
    UPDATE albums SET track_count = track_count + 1, duration_ms = duration_ms + NEW.duration_ms,
        downloaded_count = downloaded_count
            + EXISTS (SELECT 1 FROM downloads d WHERE d.track_id = NEW.id AND d.state = 'done')
    WHERE id = NEW.album_id;
    UPDATE artists SET track_count = track_count - 1 WHERE id = OLD.artist_id AND OLD.artist_id IS NOT NEW.artist_id;
    UPDATE artists SET track_count = track_count + 1 WHERE id = NEW.artist_id AND OLD.artist_id IS NOT NEW.artist_id;
    UPDATE tracks SET
        (album_artist_key, album_year_key, album_title_key, album_title, album_artist_name, album_artwork_id,
         artist_name) =
            (SELECT coalesce(max(artist_key), -1e999), coalesce(max(year), -1e999),
                    coalesce(max(title_norm), -1e999), coalesce(max(title), ''), coalesce(max(artist_name), ''),
                    max(artwork_id), (SELECT coalesce(max(name), '') FROM artists WHERE id = NEW.artist_id)
             FROM albums WHERE id = NEW.album_id)
    WHERE rowid = NEW.rowid AND (OLD.album_id IS NOT NEW.album_id OR OLD.artist_id IS NOT NEW.artist_id)
        AND (album_artist_key, album_year_key, album_title_key, album_title, album_artist_name, album_artwork_id,
             artist_name) IS NOT
            (SELECT coalesce(max(artist_key), -1e999), coalesce(max(year), -1e999),
                    coalesce(max(title_norm), -1e999), coalesce(max(title), ''), coalesce(max(artist_name), ''),
                    max(artwork_id), (SELECT coalesce(max(name), '') FROM artists WHERE id = NEW.artist_id)
             FROM albums WHERE id = NEW.album_id);
    UPDATE tracks SET (favorite, download_state, download_path) =
        (SELECT EXISTS (SELECT 1 FROM favorite_tracks WHERE track_id = NEW.id), max(state), max(rel_path)
         FROM downloads WHERE track_id = NEW.id)
    WHERE rowid = NEW.rowid AND OLD.id IS NOT NEW.id AND (favorite, download_state, download_path) IS NOT
        (SELECT EXISTS (SELECT 1 FROM favorite_tracks WHERE track_id = NEW.id), max(state), max(rel_path)
         FROM downloads WHERE track_id = NEW.id);
END;

CREATE TRIGGER favorite_tracks_inserted AFTER INSERT ON favorite_tracks BEGIN
    UPDATE tracks SET favorite = 1 WHERE id = NEW.track_id AND favorite IS NOT 1;
END;
CREATE TRIGGER favorite_tracks_deleted AFTER DELETE ON favorite_tracks BEGIN
    UPDATE tracks SET favorite = 0 WHERE id = OLD.track_id AND favorite IS NOT 0;
END;
CREATE TRIGGER favorite_tracks_moved AFTER UPDATE OF track_id ON favorite_tracks
WHEN OLD.track_id IS NOT NEW.track_id BEGIN
    UPDATE tracks SET favorite = 0 WHERE id = OLD.track_id AND favorite IS NOT 0;
    UPDATE tracks SET favorite = 1 WHERE id = NEW.track_id AND favorite IS NOT 1;
END;
CREATE TRIGGER favorite_albums_inserted AFTER INSERT ON favorite_albums BEGIN
    UPDATE albums SET favorite = 1 WHERE id = NEW.album_id AND favorite IS NOT 1;
END;
CREATE TRIGGER favorite_albums_deleted AFTER DELETE ON favorite_albums BEGIN
    UPDATE albums SET favorite = 0 WHERE id = OLD.album_id AND favorite IS NOT 0;
END;
CREATE TRIGGER favorite_albums_moved AFTER UPDATE OF album_id ON favorite_albums
WHEN OLD.album_id IS NOT NEW.album_id BEGIN
    UPDATE albums SET favorite = 0 WHERE id = OLD.album_id AND favorite IS NOT 0;
    UPDATE albums SET favorite = 1 WHERE id = NEW.album_id AND favorite IS NOT 1;
END;
CREATE TRIGGER downloads_shown_inserted AFTER INSERT ON downloads BEGIN
    UPDATE tracks SET download_state = NEW.state, download_path = NEW.rel_path
    WHERE id = NEW.track_id AND (download_state, download_path) IS NOT (NEW.state, NEW.rel_path);
END;
CREATE TRIGGER downloads_shown_deleted AFTER DELETE ON downloads BEGIN
    UPDATE tracks SET download_state = NULL, download_path = NULL
    WHERE id = OLD.track_id AND (download_state, download_path) IS NOT (NULL, NULL);
END;
CREATE TRIGGER downloads_shown_changed AFTER UPDATE OF track_id, state, rel_path ON downloads
WHEN (OLD.track_id, OLD.state, OLD.rel_path) IS NOT (NEW.track_id, NEW.state, NEW.rel_path) BEGIN
    UPDATE tracks SET download_state = NULL, download_path = NULL
    WHERE id = OLD.track_id AND OLD.track_id IS NOT NEW.track_id
        AND (download_state, download_path) IS NOT (NULL, NULL);
    UPDATE tracks SET download_state = NEW.state, download_path = NEW.rel_path
    WHERE id = NEW.track_id AND (download_state, download_path) IS NOT (NEW.state, NEW.rel_path);
END;

CREATE TRIGGER albums_inserted AFTER INSERT ON albums BEGIN
    UPDATE albums SET
        track_count = (SELECT count(*) FROM tracks t WHERE t.album_id = NEW.id),
        duration_ms = (SELECT coalesce(sum(t.duration_ms), 0) FROM tracks t WHERE t.album_id = NEW.id),
        downloaded_count = (SELECT count(*) FROM tracks t WHERE t.album_id = NEW.id
                        AND EXISTS (SELECT 1 FROM downloads d WHERE d.track_id = t.id AND d.state = 'done')),
        (artist_name, artist_key) =
            (SELECT coalesce(max(name), ''), max(name_norm) FROM artists WHERE id = NEW.artist_id),
        favorite = EXISTS (SELECT 1 FROM favorite_albums WHERE album_id = NEW.id)
    WHERE rowid = NEW.rowid AND (track_count, duration_ms, downloaded_count, artist_name, artist_key, favorite) IS NOT
        ((SELECT count(*) FROM tracks t WHERE t.album_id = NEW.id),
         (SELECT coalesce(sum(t.duration_ms), 0) FROM tracks t WHERE t.album_id = NEW.id),
         (SELECT count(*) FROM tracks t WHERE t.album_id = NEW.id
          AND EXISTS (SELECT 1 FROM downloads d WHERE d.track_id = t.id AND d.state = 'done')),
         (SELECT coalesce(max(name), '') FROM artists WHERE id = NEW.artist_id),
         (SELECT max(name_norm) FROM artists WHERE id = NEW.artist_id),
         EXISTS (SELECT 1 FROM favorite_albums WHERE album_id = NEW.id));
    UPDATE tracks SET
        (album_artist_key, album_year_key, album_title_key, album_title, album_artist_name, album_artwork_id) =
            (SELECT coalesce(artist_key, -1e999), coalesce(year, -1e999), title_norm, title, artist_name, artwork_id
             FROM albums WHERE rowid = NEW.rowid)
    WHERE album_id = NEW.id
        AND (album_artist_key, album_year_key, album_title_key, album_title, album_artist_name, album_artwork_id) IS NOT
            (SELECT coalesce(artist_key, -1e999), coalesce(year, -1e999), title_norm, title, artist_name, artwork_id
             FROM albums WHERE rowid = NEW.rowid);
    UPDATE artists SET album_count = album_count + 1,
        artwork_id = (SELECT artwork_id FROM albums WHERE artist_id = NEW.artist_id AND artwork_id IS NOT NULL
                      ORDER BY year DESC LIMIT 1)
    WHERE id = NEW.artist_id;
END;
CREATE TRIGGER albums_changed AFTER UPDATE OF id, title, title_norm, year, artwork_id, artist_id ON albums
WHEN (OLD.id, OLD.title, OLD.title_norm, OLD.year, OLD.artwork_id, OLD.artist_id)
    IS NOT (NEW.id, NEW.title, NEW.title_norm, NEW.year, NEW.artwork_id, NEW.artist_id) BEGIN
    UPDATE tracks SET album_artist_key = -1e999, album_year_key = -1e999, album_title_key = -1e999,
        album_title = '', album_artist_name = '', album_artwork_id = NULL
    WHERE album_id = OLD.id AND OLD.id IS NOT NEW.id;
    UPDATE albums SET
        track_count = (SELECT count(*) FROM tracks t WHERE t.album_id = NEW.id),
        duration_ms = (SELECT coalesce(sum(t.duration_ms), 0) FROM tracks t WHERE t.album_id = NEW.id),
        downloaded_count = (SELECT count(*) FROM tracks t WHERE t.album_id = NEW.id
                        AND EXISTS (SELECT 1 FROM downloads d WHERE d.track_id = t.id AND d.state = 'done')),
        favorite = EXISTS (SELECT 1 FROM favorite_albums WHERE album_id = NEW.id)
    WHERE rowid = NEW.rowid AND OLD.id IS NOT NEW.id;
    UPDATE albums SET (artist_name, artist_key) =
        (SELECT coalesce(max(name), ''), max(name_norm) FROM artists WHERE id = NEW.artist_id)
    WHERE rowid = NEW.rowid AND OLD.artist_id IS NOT NEW.artist_id AND (artist_name, artist_key) IS NOT
        (SELECT coalesce(max(name), ''), max(name_norm) FROM artists WHERE id = NEW.artist_id);
    UPDATE tracks SET
        (album_artist_key, album_year_key, album_title_key, album_title, album_artist_name, album_artwork_id) =
            (SELECT coalesce(artist_key, -1e999), coalesce(year, -1e999), title_norm, title, artist_name, artwork_id
             FROM albums WHERE rowid = NEW.rowid)
    WHERE album_id = NEW.id
        AND (album_artist_key, album_year_key, album_title_key, album_title, album_artist_name, album_artwork_id) IS NOT
            (SELECT coalesce(artist_key, -1e999), coalesce(year, -1e999), title_norm, title, artist_name, artwork_id
             FROM albums WHERE rowid = NEW.rowid);
    UPDATE artists SET album_count = album_count - 1 WHERE id = OLD.artist_id AND OLD.artist_id IS NOT NEW.artist_id;
    UPDATE artists SET album_count = album_count + 1 WHERE id = NEW.artist_id AND OLD.artist_id IS NOT NEW.artist_id;
    UPDATE artists SET
        artwork_id = (SELECT al.artwork_id FROM albums al WHERE al.artist_id = artists.id
                      AND al.artwork_id IS NOT NULL ORDER BY al.year DESC LIMIT 1)
    WHERE id IN (OLD.artist_id, NEW.artist_id) AND artwork_id IS NOT
        (SELECT al.artwork_id FROM albums al WHERE al.artist_id = artists.id
         AND al.artwork_id IS NOT NULL ORDER BY al.year DESC LIMIT 1);
END;
CREATE TRIGGER albums_deleted AFTER DELETE ON albums BEGIN
    UPDATE tracks SET album_artist_key = -1e999, album_year_key = -1e999, album_title_key = -1e999,
        album_title = '', album_artist_name = '', album_artwork_id = NULL
    WHERE album_id = OLD.id;
    UPDATE artists SET album_count = album_count - 1,
        artwork_id = (SELECT artwork_id FROM albums WHERE artist_id = OLD.artist_id AND artwork_id IS NOT NULL
                      ORDER BY year DESC LIMIT 1)
    WHERE id = OLD.artist_id;
END;

CREATE TRIGGER artists_inserted AFTER INSERT ON artists BEGIN
    UPDATE artists SET
        album_count = (SELECT count(*) FROM albums WHERE artist_id = NEW.id),
        track_count = (SELECT count(*) FROM tracks WHERE artist_id = NEW.id),
        artwork_id = (SELECT artwork_id FROM albums WHERE artist_id = NEW.id AND artwork_id IS NOT NULL
                      ORDER BY year DESC LIMIT 1)
    WHERE rowid = NEW.rowid AND (album_count, track_count, artwork_id) IS NOT
        ((SELECT count(*) FROM albums WHERE artist_id = NEW.id),
         (SELECT count(*) FROM tracks WHERE artist_id = NEW.id),
         (SELECT artwork_id FROM albums WHERE artist_id = NEW.id AND artwork_id IS NOT NULL
          ORDER BY year DESC LIMIT 1));
    UPDATE albums SET artist_name = NEW.name, artist_key = NEW.name_norm
    WHERE artist_id = NEW.id AND (artist_name, artist_key) IS NOT (NEW.name, NEW.name_norm);
    UPDATE tracks SET album_artist_key = NEW.name_norm, album_artist_name = NEW.name
    WHERE album_id IN (SELECT id FROM albums WHERE artist_id = NEW.id)
        AND (album_artist_key, album_artist_name) IS NOT (NEW.name_norm, NEW.name);
    UPDATE tracks SET artist_name = NEW.name WHERE artist_id = NEW.id AND artist_name IS NOT NEW.name;
END;
CREATE TRIGGER artists_changed AFTER UPDATE OF id, name, name_norm ON artists
WHEN (OLD.id, OLD.name, OLD.name_norm) IS NOT (NEW.id, NEW.name, NEW.name_norm) BEGIN
    UPDATE albums SET artist_name = '', artist_key = NULL WHERE OLD.id IS NOT NEW.id AND artist_id = OLD.id;
    UPDATE tracks SET album_artist_key = -1e999, album_artist_name = ''
    WHERE OLD.id IS NOT NEW.id AND album_id IN (SELECT id FROM albums WHERE artist_id = OLD.id);
    UPDATE tracks SET artist_name = '' WHERE OLD.id IS NOT NEW.id AND artist_id = OLD.id;
    UPDATE artists SET
        album_count = (SELECT count(*) FROM albums WHERE artist_id = NEW.id),
        track_count = (SELECT count(*) FROM tracks WHERE artist_id = NEW.id),
        artwork_id = (SELECT artwork_id FROM albums WHERE artist_id = NEW.id AND artwork_id IS NOT NULL
                      ORDER BY year DESC LIMIT 1)
    WHERE rowid = NEW.rowid AND OLD.id IS NOT NEW.id;
    UPDATE albums SET artist_name = NEW.name, artist_key = NEW.name_norm
    WHERE artist_id = NEW.id AND (artist_name, artist_key) IS NOT (NEW.name, NEW.name_norm);
    UPDATE tracks SET album_artist_key = NEW.name_norm, album_artist_name = NEW.name
    WHERE album_id IN (SELECT id FROM albums WHERE artist_id = NEW.id)
        AND (album_artist_key, album_artist_name) IS NOT (NEW.name_norm, NEW.name);
    UPDATE tracks SET artist_name = NEW.name WHERE artist_id = NEW.id AND artist_name IS NOT NEW.name;
END;
CREATE TRIGGER artists_deleted AFTER DELETE ON artists BEGIN
    UPDATE albums SET artist_name = '', artist_key = NULL
    WHERE artist_id = OLD.id AND (artist_name, artist_key) IS NOT ('', NULL);
    UPDATE tracks SET album_artist_key = -1e999, album_artist_name = ''
    WHERE album_id IN (SELECT id FROM albums WHERE artist_id = OLD.id)
        AND (album_artist_key, album_artist_name) IS NOT (-1e999, '');
    UPDATE tracks SET artist_name = '' WHERE artist_id = OLD.id AND artist_name IS NOT '';
END;
)sql";

// The position is the version: index 0 takes an empty database to version 1, and index 3 takes
// version 3 to 4. A database already at 4 runs none of them again, so an edit to an applied script
// would reach new databases only, and the two kinds would differ from then on. A schema change
// therefore goes in as a further script at the end, with the array's size raised. Inserting,
// removing or swapping entries would shift the meaning of every stored number after that place.
constexpr std::array<std::string_view, 4> scripts = {schemaVersion1, schemaVersion2, schemaVersion3,
                                                     schemaVersion4};

// The indexes of the track list's and the album grid's orders, as versions 2 and 3 create them.
constexpr std::string_view listOrderIndexes =
    "CREATE INDEX IF NOT EXISTS tracks_order_artist ON tracks (album_artist_key, album_year_key, "
    "album_title_key, disc_no, track_no_key);"
    "CREATE INDEX IF NOT EXISTS tracks_order_title ON tracks (title_norm);"
    "CREATE INDEX IF NOT EXISTS tracks_order_recent ON tracks (newest_key, album_title_key, disc_no, "
    "track_no_key);"
    "CREATE INDEX IF NOT EXISTS albums_order_artist ON albums (artist_key, year, title_norm);"
    "CREATE INDEX IF NOT EXISTS albums_order_title ON albums (title_norm);"
    "CREATE INDEX IF NOT EXISTS albums_order_year ON albums (year DESC, title_norm);"
    "CREATE INDEX IF NOT EXISTS albums_order_recent ON albums (created_at DESC, title_norm);";

// Names the same seven indexes as listOrderIndexes, so that a drop followed by a create brings
// back the full set; an index added to one string belongs in the other too. The lookup indexes of
// version 1, such as albums_artist, tracks_album and tracks_artist, are not among them: the
// triggers find an artist's albums and an album's tracks through those columns during catalogue
// writes, and without the indexes would have to scan whole tables.
constexpr std::string_view withoutListOrderIndexes =
    "DROP INDEX IF EXISTS tracks_order_artist; DROP INDEX IF EXISTS tracks_order_title;"
    "DROP INDEX IF EXISTS tracks_order_recent; DROP INDEX IF EXISTS albums_order_artist;"
    "DROP INDEX IF EXISTS albums_order_title; DROP INDEX IF EXISTS albums_order_year;"
    "DROP INDEX IF EXISTS albums_order_recent;";

// Uses only tables that version 1 creates, so it works on a database at any version from 1 on.
// From version 2 the deletes fire triggers, which makes the order count: with the tracks gone
// first, deleting albums finds no track whose copied titles need blanking, and deleting artists
// finds neither. The reverse order would rewrite rows that are about to go. Of kv only the two
// library keys are removed, since they describe the rows being dropped; its other keys stay.
constexpr std::string_view emptyCatalogue =
    "DELETE FROM search; DELETE FROM tracks; DELETE FROM albums; "
    "DELETE FROM artists; DELETE FROM kv WHERE key IN ('library.rev', "
    "'library.lastFull');";

std::string setVersion(std::size_t version) {
    // A 64-bit number has at most 20 digits, so the buffer cannot run out and the error code of
    // to_chars needs no test.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, version).ptr;
    // to_chars writes no terminating zero, so the string has to be built from the two pointers;
    // built from digits alone, it would read on into uninitialised bytes.
    return "PRAGMA user_version = " + std::string(digits, end);
}

} // namespace

// The view is over an array with static storage, so it stays valid for the whole run and the
// caller owns nothing. Its size is also the version that migrate aims for. As migrate takes any
// span, a caller can pass a prefix to stop early: the first two scripts leave a new database at
// version 2, and a later call with the full list goes on from there with index 2.
std::span<const std::string_view> libraryMigrations() {
    // A script added to this list has to work on tables that already hold rows. SQLite accepts a
    // NOT NULL column in ALTER TABLE only with a default other than NULL, which is why the added
    // counts start at 0, the names at '' and the track keys at -1e999. An UPDATE in the same
    // script then replaces these defaults with real values; without it, old rows would keep them
    // until some trigger happened to touch the row.
    return scripts;
}

// While the indexes are gone, writes to titles, years and copied keys have no order to maintain,
// which makes a large batch of writes cheaper. In exchange, a query that orders by these columns
// has to sort its rows itself. No transaction is opened here: inside one of the caller's, a
// rollback brings the indexes back with everything else.
void dropListOrderIndexes(SQLiteConnection& db) {
    // migrate does not restore these on a database already at the last version, because it returns
    // before running any script. A drop that has been committed therefore needs its own call of
    // createListOrderIndexes. Calling the drop twice does no harm, thanks to IF EXISTS.
    db.exec(withoutListOrderIndexes);
}

// Builds each missing index in one go from the rows as they stand, which for a large load costs
// less than adjusting it at every row. It needs the schema of version 3 or later:
// albums.artist_key does not exist before that, and the statement for albums_order_artist would
// fail. The column lists must stay the same as in the scripts, or a database that has been through
// a drop and a create would order its pages differently from one that has not.
void createListOrderIndexes(SQLiteConnection& db) {
    // IF NOT EXISTS looks at the name only. Where all seven are present nothing happens, and a
    // partial set is completed, but an index of the same name with other columns is kept as it is;
    // a changed definition therefore needs a script that drops the old one. The rowid that ends
    // the track list's sort keys is in none of the definitions, because SQLite already ends each
    // index entry of such a table with it, so tracks_order_title alone serves title and then
    // rowid.
    db.exec(listOrderIndexes);
}

// Brings the database from its stored version up to the number of scripts given. With four
// scripts, a new file runs them all, one at version 2 runs indexes 2 and 3, and one at version 4
// is left alone. The scripts and the new number are committed together, so another connection sees
// either the old schema with its old number or the new one with its new number. afterScript may be
// empty; when set, it runs inside the same transaction, so what it writes to this database stands
// or falls with the scripts.
void migrate(SQLiteConnection& db, std::span<const std::string_view> migrations,
             const std::function<void(std::size_t)>& afterScript) {
    // The version sits in the database header, not in a table, so it can be read before any table
    // exists. SQLite reports 0 for a database that never set it, and a query that yields no value
    // is treated the same way, as a new database. This read is outside the try block below, so an
    // error here goes straight to the caller and never leads to the catalogue being emptied.
    const std::int64_t version = db.scalarInt("PRAGMA user_version").value_or(0);
    // A version equal to the size is up to date, and a higher one was written with a longer list
    // of scripts; neither can be moved forward by this list, and there is no way back down. With
    // four scripts, 3 goes on while 4 and 5 return. An empty list returns for any version, as 0
    // already reaches its size. The sign is tested before the cast, so that the comparison is only
    // made on a value that the unsigned type can hold.
    if (version < 0 || static_cast<std::uint64_t>(version) >= migrations.size()) {
        // This is the usual way out once a database is current. It opens no transaction and does
        // not call afterScript, so work needed at every start cannot depend on that callback. It
        // also raises no error for a version above the list's size, so a caller that has to tell
        // that case apart must read the version itself.
        return;
    }
    // The version doubles as the index of the next script: at version 2 the scripts at 0 and 1
    // have run, so the loop starts at 2. The cast loses nothing, since the value is now known to
    // lie between 0 and the size less one.
    const auto from = static_cast<std::size_t>(version);
    // Kept as a lambda because it may run twice, once as a plain upgrade and once after the
    // catalogue has been emptied. It holds no progress of its own: each call starts again at
    // `from`, which fits a database whose first attempt has been rolled back. The captures by
    // reference are sound because both calls happen before migrate returns.
    const auto applyScripts = [&] {
        // The order has to be ascending, as each script builds on what the one before left.
        // Version 3 drops ten triggers of version 2 by name, without IF EXISTS, and version 4
        // drops sixteen that version 3 made, so a skipped script would make the next one fail. The
        // final set of triggers is spread over three scripts: downloads_inserted,
        // downloads_deleted and downloads_changed still come from version 2, and tracks_inserted,
        // tracks_shown and tracks_deleted from version 3.
        for (std::size_t next = from; next < migrations.size(); ++next) {
            // One string holds many statements, and their order inside it counts too. Version 3
            // first drops the old triggers, then fills albums before tracks, because a track
            // copies artist_name and artist_key from its album's row. The new triggers come last,
            // so that filling the columns sets none of them off. If a statement fails, the
            // exception leaves the loop at once, before the version has been changed.
            db.exec(migrations[next]);
            // Calling an empty std::function throws std::bad_function_call, which is not an
            // SQLiteError and would end the migration, so a caller that passes none must be caught
            // here.
            if (afterScript) {
                // Passes the version whose schema now stands: 1 after index 0, 4 after index 3.
                // The stored user_version still shows the old number at this point. After a failed
                // first attempt the calls come again: from version 1, with the script at index 2
                // failing once, the callback sees 2, then 2, 3 and 4. It must therefore put up
                // with repeats, and whatever it keeps outside the database is not undone by a
                // rollback.
                afterScript(next + 1);
            }
        }
        // Written once, after the last script, so the number goes straight from 1 to 4 and no
        // version between is ever committed. It belongs inside the transaction, where SQLite rolls
        // it back with the tables. Set outside, an interruption between the two commits would
        // leave the new schema under the old number, and the next start would run ALTER TABLE for
        // columns that already exist, which SQLite refuses.
        db.exec(setVersion(migrations.size()));
    };
    // A new database has no catalogue to give up, and the fallback could not run on it:
    // emptyCatalogue deletes from tables that only the script at index 0 creates. An error on this
    // path therefore goes to the caller without a second attempt.
    if (from == 0) {
        // SQLite treats CREATE, ALTER and DROP like any other write in a transaction, so a failure
        // in the third script also takes back the tables of the first. The file then still reads
        // version 0, and the next call begins again at index 0.
        db.transaction(applyScripts);
        // Without this return, the scripts would run a second time on the database just built.
        // CREATE TABLE artists would fail there, and the catch block would go on to empty the
        // catalogue only to fail in the same way.
        return;
    }
    // Only an SQLiteError leads to the second attempt, whether a script raised it or a statement
    // run by afterScript. An exception of another type passes through to the caller with the
    // catalogue kept. The handler does not look at which SQLite error it was. A failure of the
    // second attempt is not caught again, so it reaches the caller as well.
    try {
        // The first attempt converts the rows in place, so that nothing has to be fetched again.
        // In version 2, an album with tracks of 180000 and 200000 ms, one of them downloaded, gets
        // track_count 2, duration_ms 380000 and downloaded_count 1. In version 3, an artist with a
        // 2005 album that has no artwork and a 1999 album that has one gets the picture of 1999;
        // an album without a year comes last, as NULL sorts lowest.
        db.transaction(applyScripts);
    } catch (const SQLiteError&) {
        // The catalogue is only a copy of the server's: without it the scripts have nothing left to
        // stumble on, and the next synchronisation, finding no revision, pulls it whole again. What
        // is the account's own (playlists, favourites, downloads, history) stays.
        db.transaction([&] {
            // The deletion shares a transaction with the scripts that follow, so if they fail
            // again, the rollback brings the old catalogue back as well. It counts on the first
            // attempt having been undone, and so meets the schema of the stored version. Rows in
            // downloads, favorite_tracks and playlist_entries then name tracks that do not exist
            // for a while; the schema allows this, as it declares no foreign keys.
            db.exec(emptyCatalogue);
            // Starts at `from` again and not at 0, since only rows were removed and the tables of
            // the applied versions remain. The UPDATEs that fill new columns now find no catalogue
            // rows. The copied values return as rows are inserted later: tracks_shown looks up a
            // track's favourite and download, albums_inserted counts the album's tracks and
            // finished downloads, and artists_inserted counts albums and tracks. Rows can thus
            // arrive in any order, and the marks kept by the account reappear without a separate
            // step.
            applyScripts();
        });
    }
}

} // namespace lyrelle
