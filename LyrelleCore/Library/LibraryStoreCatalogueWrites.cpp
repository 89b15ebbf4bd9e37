#include "Library/InsertIDs.hpp"
#include "Library/LibrarySchema.hpp"
#include "Library/LibraryStore.hpp"
#include "Library/TextNorm.hpp"

#include <charconv>
#include <map>
#include <string_view>
#include <unordered_set>

namespace lyrelle {
namespace {

// Each text is fixed, so every row of a page reuses one cached statement and is only rebound. A row
// that a page sends as the store holds it is not written again (the WHERE of DO UPDATE): nor its
// indexes, nor its triggers, nor its search row; each upsert counts one change only when it wrote.
constexpr std::string_view upsertArtist =
    "INSERT INTO artists (id, name, name_norm, rev) VALUES (?,?,?,?) ON CONFLICT(id) DO UPDATE SET name = "
    "excluded.name, name_norm = excluded.name_norm, rev = excluded.rev\n"
    "WHERE (artists.name, artists.name_norm, artists.rev)\n"
    "IS NOT (excluded.name, excluded.name_norm, excluded.rev)";

constexpr std::string_view upsertAlbum =
    "INSERT INTO albums (id, title, title_norm, year, artwork_id, artist_id, genre, created_at, rev) VALUES "
    "(?,?,?,?,?,?,?,?,?)\n"
    "ON CONFLICT(id) DO UPDATE SET title = excluded.title, title_norm = excluded.title_norm, year = "
    "excluded.year, artwork_id = excluded.artwork_id,\n"
    "  artist_id = excluded.artist_id, genre = excluded.genre, created_at = excluded.created_at, rev = "
    "excluded.rev\n"
    "WHERE (albums.title, albums.title_norm, albums.year, albums.artwork_id, albums.artist_id, albums.genre, "
    "albums.created_at, albums.rev)\n"
    "  IS NOT (excluded.title, excluded.title_norm, excluded.year, excluded.artwork_id, excluded.artist_id, "
    "excluded.genre, excluded.created_at, excluded.rev)";

// Updated in place, never deleted and inserted again: the track keeps the rowid of its search row.
// It brings what it shows of its artist (?16) and album (?17), its album's sort keys, whether it is
// a favourite and its download's state and file (?1 is the track), as the schema's triggers would
// set them; the aggregate reads the album in one lookup and answers one row
// without it.
constexpr std::string_view upsertTrack =
    "INSERT INTO tracks (id, title, title_norm, track_no, disc_no, duration_ms, year, codec, container, "
    "sample_rate, bit_depth, channels, bitrate, web_playable,\n"
    "  compat_state, artist_id, album_id, genre, lyrics_state, created_at, asset_id, sha256, size_bytes, "
    "mime, compat_size, removed_remote, rev, album_artist_key, album_year_key, album_title_key,\n"
    "  album_title, album_artist_name, album_artwork_id, artist_name, favorite, download_state, "
    "download_path)\n"
    "SELECT ?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,0,?,\n"
    "  coalesce(max(artist_key), -1e999), coalesce(max(year), -1e999), coalesce(max(title_norm), -1e999),\n"
    "  coalesce(max(title), ''), coalesce(max(artist_name), ''), max(artwork_id),\n"
    "  (SELECT coalesce(max(name), '') FROM artists WHERE id = ?16),\n"
    "  EXISTS (SELECT 1 FROM favorite_tracks WHERE track_id = ?1),\n"
    "  (SELECT state FROM downloads WHERE track_id = ?1), (SELECT rel_path FROM downloads WHERE track_id = "
    "?1)\n"
    "FROM albums WHERE id = ?17\n"
    "ON CONFLICT(id) DO UPDATE SET title = excluded.title, title_norm = excluded.title_norm, track_no = "
    "excluded.track_no, disc_no = excluded.disc_no,\n"
    "  duration_ms = excluded.duration_ms, year = excluded.year, codec = excluded.codec, container = "
    "excluded.container, sample_rate = excluded.sample_rate,\n"
    "  bit_depth = excluded.bit_depth, channels = excluded.channels, bitrate = excluded.bitrate, "
    "web_playable "
    "= excluded.web_playable,\n"
    "  compat_state = excluded.compat_state, artist_id = excluded.artist_id, album_id = excluded.album_id, "
    "genre = excluded.genre,\n"
    "  lyrics_state = excluded.lyrics_state, created_at = excluded.created_at, asset_id = excluded.asset_id, "
    "sha256 = excluded.sha256,\n"
    "  size_bytes = excluded.size_bytes, mime = excluded.mime, compat_size = excluded.compat_size, "
    "removed_remote = 0, rev = excluded.rev,\n"
    "  album_artist_key = excluded.album_artist_key, album_year_key = excluded.album_year_key, "
    "album_title_key = excluded.album_title_key,\n"
    "  album_title = excluded.album_title, album_artist_name = excluded.album_artist_name, "
    "album_artwork_id = excluded.album_artwork_id, artist_name = excluded.artist_name\n"
    "WHERE (tracks.title, tracks.title_norm, tracks.track_no, tracks.disc_no, tracks.duration_ms,\n"
    "  tracks.year, tracks.codec, tracks.container, tracks.sample_rate, tracks.bit_depth, tracks.channels,\n"
    "  tracks.bitrate, tracks.web_playable, tracks.compat_state, tracks.artist_id, tracks.album_id,\n"
    "  tracks.genre, tracks.lyrics_state, tracks.created_at, tracks.asset_id, tracks.sha256,\n"
    "  tracks.size_bytes, tracks.mime, tracks.compat_size, tracks.removed_remote, tracks.rev,\n"
    "  tracks.album_artist_key, tracks.album_year_key, tracks.album_title_key, tracks.album_title,\n"
    "  tracks.album_artist_name, tracks.album_artwork_id, tracks.artist_name)\n"
    "IS NOT (excluded.title, excluded.title_norm, excluded.track_no, excluded.disc_no, "
    "excluded.duration_ms,\n"
    "  excluded.year, excluded.codec, excluded.container, excluded.sample_rate, excluded.bit_depth,\n"
    "  excluded.channels, excluded.bitrate, excluded.web_playable, excluded.compat_state,\n"
    "  excluded.artist_id, excluded.album_id, excluded.genre, excluded.lyrics_state, excluded.created_at,\n"
    "  excluded.asset_id, excluded.sha256, excluded.size_bytes, excluded.mime, excluded.compat_size, 0,\n"
    "  excluded.rev, excluded.album_artist_key, excluded.album_year_key, excluded.album_title_key,\n"
    "  excluded.album_title, excluded.album_artist_name, excluded.album_artwork_id, excluded.artist_name)";

constexpr std::string_view deleteUnusedAlbum =
    "DELETE FROM albums WHERE id = ? AND NOT EXISTS (SELECT 1 FROM tracks WHERE album_id = ?)";

constexpr std::string_view deleteUnusedArtist =
    "DELETE FROM artists WHERE id = ? AND NOT EXISTS (SELECT 1 FROM tracks WHERE artist_id = ?) AND NOT "
    "EXISTS (SELECT 1 FROM albums WHERE artist_id = ?)";

// The search row goes by the track's rowid, so it is deleted while the track row still exists.
constexpr std::string_view deleteSearchRow =
    "DELETE FROM search WHERE rowid = (SELECT rowid FROM tracks WHERE id = ?)";

// What the index holds for one track: the normalised texts (the _norm columns, and ?2 the normalised
// genre), folded as the query is, so that whatever TextNorm folds and the tokenizer does not (ß,
// ligatures, Cyrillic and Greek accents, voiced kana, wide forms) is found by its own text; both
// the track artist and the album artist answer in the artist column.
constexpr std::string_view insertSearchRow =
    "INSERT INTO search (rowid, title, artist, album, genre)\n"
    "SELECT t.rowid, t.title_norm, coalesce(ar.name_norm, '') || ' ' || "
    "coalesce(aar.name_norm, ''), coalesce(al.title_norm, ''), ?2\n"
    "FROM tracks t LEFT JOIN artists ar ON ar.id = t.artist_id LEFT "
    "JOIN albums al ON al.id = t.album_id LEFT "
    "JOIN artists aar ON aar.id = al.artist_id WHERE t.id = ?1";

// Stored with the index's texts: an index written before they were normalised is rewritten once.
constexpr std::string_view searchTextKey = "search.text";
constexpr std::string_view searchTextNormalised = "normalised";

// Over the whole table: the download manager fetches the new file of a requeued row, and the row keeps
// its old path, asset id and hash until it records the new ones.
constexpr std::string_view requeueChangedFiles =
    "UPDATE downloads SET state = 'queued', bytes_received = 0, error = NULL, attempts = 0\n"
    "WHERE state = 'done' AND asset_id IS NOT NULL AND EXISTS (SELECT 1 FROM tracks t WHERE t.id = "
    "downloads.track_id AND t.removed_remote = 0 AND t.asset_id IS NOT NULL AND t.asset_id <> "
    "downloads.asset_id)";

std::string decimal(std::int64_t value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return std::string(digits, end);
}

std::vector<std::string> texts(SQLiteConnection& db, std::string_view sql, SQLParameters parameters = {}) {
    return db.query(sql, parameters, [](const SQLRow& row) { return row.text(0); });
}

void writeSearchRow(SQLiteConnection& db, const std::string& trackID) {
    db.run(deleteSearchRow, {trackID});
    const std::string genre = db.scalarText("SELECT genre FROM tracks WHERE id = ?", {trackID}).value_or("");
    db.run(insertSearchRow, {trackID, TextNorm::norm(genre)});
}

// True when the track's row was written (inserted, or updated with a value that differs).
bool writeTrack(SQLiteConnection& db, const WireTrack& track) {
    const auto& file = track.file;
    const bool written =
        db.run(upsertTrack, {
                                track.id,
                                track.title,
                                TextNorm::norm(track.title),
                                SQLValue::of(track.trackNo),
                                track.discNo,
                                track.durationMs,
                                SQLValue::of(track.year),
                                track.codec,
                                track.container,
                                SQLValue::of(track.sampleRate),
                                SQLValue::of(track.bitDepth),
                                SQLValue::of(track.channels),
                                SQLValue::of(track.bitrate),
                                track.webPlayable,
                                track.compatState,
                                track.artistId,
                                track.albumId,
                                SQLValue::of(track.genre),
                                SQLValue::of(track.lyricsState),
                                track.createdAt.secondsSince1970,
                                file ? SQLValue(file->assetId) : SQLValue(),
                                file ? SQLValue::of(file->sha256) : SQLValue(),
                                file ? file->sizeBytes : 0,
                                file ? SQLValue::of(file->mime) : SQLValue(),
                                track.compat ? SQLValue(track.compat->sizeBytes) : SQLValue(),
                                track.rev,
                            }) > 0;
    // Whatever changed, the cached lyrics are fetched again at their next display.
    if (written) {
        db.run("DELETE FROM lyrics WHERE track_id = ?", {track.id});
    }
    return written;
}

// removeTrack without its playlist entries; true when the track was deleted rather than flagged.
bool removeTrackKeepingEntries(SQLiteConnection& db, std::string_view id) {
    if (db.scalarInt("SELECT count(*) FROM downloads WHERE track_id = ? AND state = 'done'", {id})
            .value_or(0) > 0) {
        db.run("UPDATE tracks SET removed_remote = 1 WHERE id = ?", {id});
        return false;
    }
    db.run(deleteSearchRow, {id});
    db.run("DELETE FROM tracks WHERE id = ?", {id});
    db.run("DELETE FROM downloads WHERE track_id = ?", {id});
    db.run("DELETE FROM favorite_tracks WHERE track_id = ?", {id});
    return true;
}

void applyTombstones(SQLiteConnection& db, const std::vector<WireTombstone>& deleted) {
    // Tracks first, so an album or artist whose last track this page removed can go too, while one
    // still holding a track kept for its download stays.
    for (const auto& tombstone : deleted) {
        if (tombstone.kind == "track") {
            LibraryStore::removeTrack(db, tombstone.id);
        }
    }
    for (const auto& tombstone : deleted) {
        if (tombstone.kind == "album") {
            db.run(deleteUnusedAlbum, {tombstone.id, tombstone.id});
        }
    }
    for (const auto& tombstone : deleted) {
        if (tombstone.kind == "artist") {
            db.run(deleteUnusedArtist, {tombstone.id, tombstone.id, tombstone.id});
        }
    }
}

} // namespace

void LibraryStore::writeLibraryDelta(SQLiteConnection& db, const WireLibraryDelta& delta) {
    // A pull into an empty catalogue inserts each track at a random place of each order's index: the
    // indexes are built once after its last page instead (and when the store opens, should the pull
    // stop before it).
    if (delta.more && !db.scalarInt("SELECT EXISTS (SELECT 1 FROM tracks)").value_or(1)) {
        dropListOrderIndexes(db);
    }
    // Only the rows written need their search rows written again: what a search row holds (the
    // track's, its artists' and its album's texts) is stored on those rows.
    std::vector<std::string> artistsWritten;
    for (const auto& artist : delta.artists) {
        if (db.run(upsertArtist, {artist.id, artist.name, TextNorm::norm(artist.name), artist.rev}) > 0) {
            artistsWritten.push_back(artist.id);
        }
    }
    std::vector<std::string> albumsWritten;
    for (const auto& album : delta.albums) {
        if (db.run(upsertAlbum, {album.id, album.title, TextNorm::norm(album.title), SQLValue::of(album.year),
                                 SQLValue::of(album.artworkId), album.artistId, SQLValue::of(album.genre),
                                 album.createdAt.secondsSince1970, album.rev}) > 0) {
            albumsWritten.push_back(album.id);
        }
    }
    std::vector<std::string> tracksWritten;
    for (const auto& track : delta.tracks) {
        if (writeTrack(db, track)) {
            tracksWritten.push_back(track.id);
        }
    }
    if (!delta.deleted.empty()) {
        applyTombstones(db, delta.deleted);
    }
    reindexSearch(db, tracksWritten, albumsWritten, artistsWritten);
    db.run(requeueChangedFiles);
    if (!delta.more) {
        createListOrderIndexes(db);
    }
    db.run("INSERT INTO kv (key, value) VALUES ('library.rev', ?) ON CONFLICT(key) DO UPDATE SET value = "
           "excluded.value",
           {decimal(delta.rev)});
}

void LibraryStore::apply(const WireLibraryDelta& delta) {
    transaction([&](SQLiteConnection& db) { writeLibraryDelta(db, delta); });
    notifyChanged();
}

void LibraryStore::removeTrack(SQLiteConnection& db, std::string_view id) {
    if (removeTrackKeepingEntries(db, id)) {
        db.run("DELETE FROM playlist_entries WHERE track_id = ?", {id});
    }
}

void LibraryStore::writePrune(SQLiteConnection& db, const CatalogueIDs& kept) {
    // Each list is read to its end before anything is deleted from its table. The playlist entries
    // have no index by track: they go in one pass at the end, not in one scan per removed track.
    db.exec("DROP TABLE IF EXISTS temp.pruned_tracks; CREATE TEMP TABLE pruned_tracks (id TEXT PRIMARY KEY)");
    for (const auto& id : texts(db, "SELECT id FROM tracks WHERE removed_remote = 0")) {
        if (!kept.tracks.contains(id) && removeTrackKeepingEntries(db, id)) {
            db.run("INSERT INTO temp.pruned_tracks (id) VALUES (?)", {id});
        }
    }
    db.exec("DELETE FROM playlist_entries WHERE track_id IN (SELECT id FROM temp.pruned_tracks);"
            "DROP TABLE temp.pruned_tracks");
    for (const auto& id : texts(db, "SELECT id FROM albums")) {
        if (!kept.albums.contains(id)) {
            db.run(deleteUnusedAlbum, {id, id});
        }
    }
    for (const auto& id : texts(db, "SELECT id FROM artists")) {
        if (!kept.artists.contains(id)) {
            db.run(deleteUnusedArtist, {id, id, id});
        }
    }
}

void LibraryStore::prune(const CatalogueIDs& kept) {
    transaction([&](SQLiteConnection& db) { writePrune(db, kept); });
    notifyChanged();
}

void LibraryStore::reindexSearch(SQLiteConnection& db, std::span<const std::string> trackIDs,
                                 std::span<const std::string> albumIDs,
                                 std::span<const std::string> artistIDs) {
    std::unordered_set<std::string> ids;
    insertIDs(ids, trackIDs);
    for (const auto& albumID : albumIDs) {
        insertIDs(ids, texts(db, "SELECT id FROM tracks WHERE album_id = ?", {albumID}));
    }
    // An artist's name is indexed for its own tracks and for every track on its albums.
    for (const auto& artistID : artistIDs) {
        insertIDs(ids,
                  texts(db,
                        "SELECT id FROM tracks WHERE artist_id = ? OR album_id IN (SELECT id FROM albums "
                        "WHERE artist_id = ?)",
                        {artistID, artistID}));
    }
    // FTS5 flushes its pending terms to a new segment whenever a write goes to a lower rowid than the
    // one before it in the transaction: in rowid order a page costs one flush instead of one per track.
    std::map<std::int64_t, std::string> byRowID;
    for (const auto& id : ids) {
        // A track id without a track row has no search row to delete or write.
        if (const auto rowid = db.scalarInt("SELECT rowid FROM tracks WHERE id = ?", {id})) {
            byRowID.emplace(*rowid, id);
        }
    }
    for (const auto& [rowid, id] : byRowID) {
        writeSearchRow(db, id);
    }
}

void LibraryStore::normaliseSearchIndex(SQLiteConnection& db) {
    if (db.scalarText("SELECT value FROM kv WHERE key = ?", {searchTextKey}) == searchTextNormalised) {
        return;
    }
    db.transaction([&] {
        // The rows there are, no more: a track without a search row keeps none.
        for (const auto& id :
             texts(db, "SELECT t.id FROM tracks t JOIN search s ON s.rowid = t.rowid ORDER BY "
                       "t.rowid")) {
            writeSearchRow(db, id);
        }
        db.run(
            "INSERT INTO kv (key, value) VALUES (?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
            {searchTextKey, searchTextNormalised});
    });
}

bool LibraryStore::writeUserSnapshot(SQLiteConnection& db, const WireUserSnapshot& snapshot) {
    // The caller checked the queue before fetching the snapshot, but a change made meanwhile would be
    // overwritten here, and a queued "playlistSet" would then send the overwritten entries back to
    // the server. Checked again inside the transaction, so no change can slip in between.
    if (db.scalarInt("SELECT count(*) FROM ops").value_or(0) > 0) {
        return false;
    }
    // Playlists created here and not yet on the server stay, with their entries. A server playlist
    // with the id of one of them fails on the primary key and the whole snapshot rolls back; local ids
    // are "local-" and a random UUID, so that does not happen.
    db.run(
        "DELETE FROM playlist_entries WHERE playlist_id IN (SELECT id FROM playlists WHERE pending_create = "
        "0)");
    db.run("DELETE FROM playlists WHERE pending_create = 0");
    // A server that lists one playlist twice would otherwise fail every pass on the primary key: the
    // first listing holds, as it does for the push's view of the server's playlists.
    std::unordered_set<std::string_view> written;
    for (const auto& playlist : snapshot.playlists) {
        if (!written.insert(playlist.id).second) {
            continue;
        }
        db.run("INSERT INTO playlists (id, name, created_at, updated_at, base_updated_at) VALUES (?,?,?,?,?)",
               {playlist.id, playlist.name, playlist.createdAt.secondsSince1970,
                playlist.updatedAt.secondsSince1970, iso(playlist.updatedAt)});
        for (const auto& entry : playlist.entries) {
            db.run(
                "INSERT OR REPLACE INTO playlist_entries (entry_id, playlist_id, track_id, position) VALUES "
                "(?,?,?,?)",
                {entry.entryId, playlist.id, entry.trackId, entry.position});
        }
    }
    db.run("DELETE FROM favorite_tracks");
    db.run("DELETE FROM favorite_albums");
    for (const auto& favorite : snapshot.favoriteTracks) {
        db.run("INSERT OR REPLACE INTO favorite_tracks (track_id, created_at) VALUES (?,?)",
               {favorite.id, favorite.createdAt.secondsSince1970});
    }
    for (const auto& favorite : snapshot.favoriteAlbums) {
        db.run("INSERT OR REPLACE INTO favorite_albums (album_id, created_at) VALUES (?,?)",
               {favorite.id, favorite.createdAt.secondsSince1970});
    }
    db.run("DELETE FROM pins WHERE kind = 'playlist' AND id NOT IN (SELECT id FROM playlists)");
    return true;
}

bool LibraryStore::apply(const WireUserSnapshot& snapshot) {
    const bool written = transaction([&](SQLiteConnection& db) { return writeUserSnapshot(db, snapshot); });
    if (written) {
        notifyChanged();
    }
    return written;
}

} // namespace lyrelle
