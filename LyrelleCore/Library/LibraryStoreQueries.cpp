/*
 * Builds SQL text from the shared CatalogueSelects pieces plus a filter, an order and a limit,
 * runs it on the store's connection and decodes the rows by column position into tracks, albums
 * and artists. Caller values are bound as parameters; only fixed fragments are joined into the
 * text. Most reads pass through readOrEmpty, so a caller sees a database error as an empty answer.
 * The batched track lookup and counts() take the connection themselves instead, so that one
 * failing statement does not discard the results of the others.
 */
#include "Library/CatalogueSelects.hpp"
#include "Library/LibraryStore.hpp"
#include "Library/LibraryStoreAccess.hpp"
#include "Library/SQLiteError.hpp"

#include <algorithm>
#include <unordered_map>

namespace lyrelle {
namespace {

using storeAccess::readTrack;
using storeAccess::sql;

// Each id takes one bound parameter and SQLite caps the parameters of a statement, so long id
// lists are split: 1000 ids run as 400, 400 and 200.
constexpr std::size_t idsPerStatement = 400;

// The rows a list reserves for a limit; a caller's "no limit" reserves no more than a large page.
std::size_t roomFor(std::int64_t limit) {
    // Clamped before the cast, so a negative limit, which SQLite reads as "no limit", becomes 0
    // instead of wrapping to a huge size. 50 stays 50 and the largest int64 gives 10000. The
    // statement itself still binds the caller's own limit.
    return static_cast<std::size_t>(std::clamp<std::int64_t>(limit, 0, 10000));
}

// "?,?,?" with `count` parameters.
std::string placeholders(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += i == 0 ? "?" : ",?";
    }
    return text;
}

// Runs a read under the store's lock; a database error answers `Result{}` (empty, none or 0).
template <class Result, class Read> Result readOrEmpty(LibraryStore& store, Read&& read) {
    // Only SQLiteError is turned into an empty result; any other exception reaches the caller. A
    // caller cannot tell a failed read from one that found nothing.
    try {
        return store.withConnection(read);
    } catch (const SQLiteError&) {
        return Result{};
    }
}

std::vector<Track> trackList(LibraryStore& store, const std::string& text, const SQLParameters& parameters) {
    return readOrEmpty<std::vector<Track>>(
        store, [&](SQLiteConnection& db) { return db.query(text, parameters, readTrack); });
}

std::vector<Album> albumList(LibraryStore& store, const std::string& text, const SQLParameters& parameters,
                             std::size_t expectedRows = 0) {
    return readOrEmpty<std::vector<Album>>(store, [&](SQLiteConnection& db) {
        return db.query(text, parameters, LibraryStore::decodeAlbumRow, expectedRows);
    });
}

std::vector<Artist> artistList(LibraryStore& store, const std::string& text,
                               const SQLParameters& parameters) {
    return readOrEmpty<std::vector<Artist>>(store, [&](SQLiteConnection& db) {
        return db.query(text, parameters, LibraryStore::decodeArtistRow);
    });
}

// Every row is read; the first one answers.
template <class Item> std::optional<Item> first(std::vector<Item> items) {
    if (items.empty()) {
        return std::nullopt;
    }
    // `items` is the function's own copy, so its front can be moved out without touching anything
    // of the caller's.
    return std::move(items.front());
}

std::int64_t count(LibraryStore& store, std::string_view text) {
    return readOrEmpty<std::int64_t>(store,
                                     [&](SQLiteConnection& db) { return db.scalarInt(text).value_or(0); });
}

std::vector<std::string> texts(LibraryStore& store, std::string_view text) {
    return readOrEmpty<std::vector<std::string>>(store, [&](SQLiteConnection& db) {
        return db.query(text, {}, [](const SQLRow& row) { return row.text(0); });
    });
}

} // namespace

// Reads 29 consecutive columns beginning at `start`, so a track can also be decoded from a row
// that has other columns before it: with start 3 the title comes from column 4. The numbers must
// follow the order of the statement's select list, so a column added or moved there has to change
// here too.
Track LibraryStore::decodeTrackRow(const SQLRow& row, int start) {
    const auto column = [start](int index) { return start + index; };
    const auto stateText = row.string(column(26));
    // Column 24 feeds two fields: NULL means no compat rendition and no size. A NULL state in
    // column 26 leaves downloadState empty.
    return Track{
        .id = row.text(column(0)),
        .title = row.text(column(1)),
        .trackNo = row.optInt(column(2)),
        .discNo = row.integer(column(3)),
        .durationMs = row.integer(column(4)),
        .year = row.optInt(column(5)),
        .codec = row.text(column(6)),
        .container = row.text(column(7)),
        .sampleRate = row.optInt(column(8)),
        .bitDepth = row.optInt(column(9)),
        .channels = row.optInt(column(10)),
        .bitrate = row.optInt(column(11)),
        .artistID = row.text(column(12)),
        .artistName = row.text(column(13)),
        .albumID = row.text(column(14)),
        .albumTitle = row.text(column(15)),
        .albumArtistName = row.text(column(16)),
        .artworkID = row.string(column(17)),
        .genre = row.string(column(18)),
        .lyricsState = row.string(column(19)),
        .assetID = row.string(column(20)),
        .sha256 = row.string(column(21)),
        .sizeBytes = row.integer(column(22)),
        .mime = row.string(column(23)),
        .hasCompatRendition = !row.isNull(column(24)),
        .compatSizeBytes = row.optInt(column(24)),
        .favorite = row.boolean(column(25)),
        .downloadState = stateText ? downloadStateFromText(*stateText) : std::nullopt,
        .localRelativePath = row.string(column(27)),
        .removedRemotely = row.boolean(column(28)),
        .externalFileURL = std::nullopt,
    };
}

// Positions 0 to 11 must follow the select list of each statement decoded with this, the album
// search included.
Album LibraryStore::decodeAlbumRow(const SQLRow& row) {
    return Album{
        .id = row.text(0),
        .title = row.text(1),
        .year = row.optInt(2),
        .artworkID = row.string(3),
        .artistID = row.text(4),
        .artistName = row.text(5),
        .genre = row.string(6),
        .createdAt = row.date(7),
        .trackCount = row.integer(8),
        .durationMs = row.integer(9),
        .favorite = row.boolean(10),
        .downloadedCount = row.integer(11),
    };
}

Artist LibraryStore::decodeArtistRow(const SQLRow& row) {
    return Artist{
        .id = row.text(0),
        .name = row.text(1),
        .albumCount = row.integer(2),
        .trackCount = row.integer(3),
        .artworkID = row.string(4),
    };
}

// Pages by offset, so rows added or removed between two calls shift the later pages; trackPage
// continues from the last row's keys instead. The sort keys are joined into the text because a
// bound parameter cannot stand for a column name.
std::vector<Track> LibraryStore::tracks(TrackSort sort, bool downloadedOnly, std::int64_t limit,
                                        std::int64_t offset) {
    const auto text = sql({CatalogueSelects::track, downloadedOnly ? " WHERE t.download_state = 'done' " : "",
                           " ORDER BY ", CatalogueSelects::trackKeys(sort), " LIMIT ? OFFSET ?"});
    return trackList(*this, text, {limit, offset});
}

// Pages by key: the next page begins after the last row's sort keys, using a row comparison such
// as (k1, k2) > (?,?) that compares k1 first and k2 on a tie. The same key text serves the
// comparison, the ORDER BY and the reading of the next cursor, so the three cannot drift apart. It
// has to remain a plain ascending column list, since DESC is not valid inside the comparison.
TrackPage LibraryStore::trackPage(TrackSort sort, bool downloadedOnly, std::int64_t limit,
                                  const std::optional<TrackCursor>& after) {
    // A cursor made for another sort, or with the wrong number of keys, would not fit the
    // comparison; it gets an empty page without a next cursor.
    if (after && (after->sort != sort || after->keys.size() != CatalogueSelects::trackKeyCount(sort))) {
        return {};
    }
    const auto keys = CatalogueSelects::trackKeys(sort);
    // The downloaded-only filter reads the track's own download state as the order's index is walked.
    const auto text = sql({CatalogueSelects::track, downloadedOnly ? " WHERE t.download_state = 'done'" : "",
                           after ? (downloadedOnly ? " AND (" : " WHERE (") : "", after ? keys : "",
                           after ? ") > (" : "", after ? placeholders(after->keys.size()) : "",
                           after ? ")" : "", " ORDER BY ", keys, " LIMIT ?"});
    // Parameters bind in the order of the question marks: the cursor keys in the WHERE first, then
    // the limit.
    std::vector<SQLValue> parameters = after ? after->keys : std::vector<SQLValue>{};
    parameters.emplace_back(limit);
    return readOrEmpty<TrackPage>(*this, [&](SQLiteConnection& db) {
        TrackPage page{.tracks = db.query(text, parameters, readTrack, roomFor(limit)), .next = std::nullopt};
        // Only a full page can have a successor. With 100 tracks and a limit of 50 the second page
        // is still full and carries a cursor, and the third comes back empty. Testing limit > 0
        // first keeps back() off an empty list when the limit is 0.
        if (limit > 0 && page.tracks.size() == static_cast<std::size_t>(limit)) {
            // Read in the same hold of the lock as the page, so they are the keys it was ordered by.
            auto last = db.query(sql({"SELECT ", keys, " FROM tracks t WHERE t.id = ?"}),
                                 {page.tracks.back().id}, [](const SQLRow& row) {
                                     std::vector<SQLValue> values;
                                     // One value per key column, so the cursor has the key count
                                     // that the next call checks.
                                     for (int column = 0; column < row.columnCount(); ++column) {
                                         values.push_back(row.value(column));
                                     }
                                     return values;
                                 });
            if (!last.empty()) {
                page.next = TrackCursor{.sort = sort, .keys = std::move(last.front())};
            }
        }
        return page;
    });
}

std::optional<Track> LibraryStore::track(std::string_view id) {
    return first(trackList(*this, sql({CatalogueSelects::track, " WHERE t.id = ?"}), {id}));
}

// Answers in the order of `ids`, which the IN query does not promise: the rows are gathered in a
// map first and then picked id by id. An unknown id is skipped and a repeated one is answered each
// time, so b, a, b, x with x unknown gives b, a, b.
std::vector<Track> LibraryStore::tracks(std::span<const std::string> ids) {
    if (ids.empty()) {
        return {};
    }
    // All batches under one hold of the lock, so the answer reflects one state of the database.
    const auto found = withConnection([&](SQLiteConnection& db) {
        std::unordered_map<std::string, Track> byID;
        for (std::size_t begin = 0; begin < ids.size(); begin += idsPerStatement) {
            // The last batch holds whatever remains, and never zero ids, so the IN list is not
            // empty.
            const auto batch = ids.subspan(begin, std::min(idsPerStatement, ids.size() - begin));
            const std::vector<SQLValue> parameters(batch.begin(), batch.end());
            const auto text =
                sql({CatalogueSelects::track, " WHERE t.id IN (", placeholders(batch.size()), ")"});
            try {
                for (auto& track : db.query(text, parameters, readTrack)) {
                    // The key is copied before the track is moved into the map, so it does not
                    // depend on a moved-from object.
                    auto id = track.id;
                    byID.insert_or_assign(std::move(id), std::move(track));
                }
            } catch (const SQLiteError&) {
                // The batch adds nothing; the others still answer.
            }
        }
        return byID;
    });
    std::vector<Track> ordered;
    ordered.reserve(ids.size());
    for (const auto& id : ids) {
        if (const auto match = found.find(id); match != found.end()) {
            // Copied, not moved, because the same id may come up again.
            ordered.push_back(match->second);
        }
    }
    return ordered;
}

// SQLite sorts NULL first, so `track_no IS NULL` (0 or 1) is sorted ahead of the number to put
// unnumbered tracks last on their disc: 2, NULL, 1 becomes 1, 2, NULL.
std::vector<Track> LibraryStore::albumTracks(std::string_view albumID, bool downloadedOnly) {
    const auto text = sql({CatalogueSelects::track, " WHERE t.album_id = ?",
                           downloadedOnly ? " AND t.download_state = 'done' " : "",
                           " ORDER BY t.disc_no, t.track_no IS NULL, t.track_no, t.title_norm"});
    return trackList(*this, text, {albumID});
}

// Matches the track's own artist, so other artists' tracks on this artist's albums are left out.
// At most 1000 rows are returned, those with the highest album year key first.
std::vector<Track> LibraryStore::artistTracks(std::string_view artistID, bool downloadedOnly) {
    const auto text =
        sql({CatalogueSelects::track, " WHERE t.artist_id = ?",
             downloadedOnly ? " AND t.download_state = 'done' " : "",
             " ORDER BY t.album_year_key DESC, t.album_title_key, t.disc_no, t.track_no LIMIT 1000"});
    return trackList(*this, text, {artistID});
}

std::vector<Track> LibraryStore::favoriteTracks(bool downloadedOnly) {
    const auto text =
        sql({CatalogueSelects::track, " JOIN favorite_tracks fv ON fv.track_id = t.id",
             downloadedOnly ? " WHERE t.download_state = 'done' " : "", " ORDER BY fv.created_at DESC"});
    return trackList(*this, text, {});
}

// The full count includes tracks marked as removed remotely, which counts() leaves out.
std::int64_t LibraryStore::trackCount(bool downloadedOnly) {
    return count(*this, downloadedOnly ? "SELECT count(*) FROM downloads WHERE state = 'done'"
                                       : "SELECT count(*) FROM tracks");
}

std::vector<std::string> LibraryStore::allTrackIDs() {
    return texts(*this, "SELECT id FROM tracks WHERE removed_remote = 0");
}

std::vector<Album> LibraryStore::albums(AlbumSort sort, bool downloadedOnly, std::int64_t limit) {
    const auto text = sql({CatalogueSelects::album, downloadedOnly ? " WHERE dl > 0" : "", " ORDER BY ",
                           CatalogueSelects::albumOrder(sort), " LIMIT ?"});
    return albumList(*this, text, {limit}, roomFor(limit));
}

std::optional<Album> LibraryStore::album(std::string_view id) {
    return first(albumList(*this, sql({CatalogueSelects::album, " WHERE al.id = ?"}), {id}));
}

std::vector<Album> LibraryStore::favoriteAlbums() {
    return albumList(*this,
                     sql({CatalogueSelects::album,
                          " JOIN favorite_albums fa ON fa.album_id = al.id ORDER BY fa.created_at DESC"}),
                     {});
}

// Takes the artist's own albums and those holding at least one track by the artist. EXISTS keeps
// an album to one row however many tracks match, where a join would repeat it. The parentheses
// make the downloaded filter apply to both halves of the OR.
std::vector<Album> LibraryStore::artistAlbums(std::string_view artistID, bool downloadedOnly) {
    const auto text =
        sql({CatalogueSelects::album,
             " WHERE (al.artist_id = ? OR EXISTS (SELECT 1 FROM tracks t WHERE t.album_id = al.id AND "
             "t.artist_id = ?))",
             downloadedOnly ? " AND dl > 0" : "", " ORDER BY al.year DESC, al.title_norm"});
    // Bound twice, once for each question mark.
    return albumList(*this, text, {artistID, artistID});
}

// With downloadedOnly an artist qualifies through a downloaded track of their own or one on an
// album they own. The LEFT JOIN keeps tracks without an album row, which can still match by track
// artist.
std::vector<Artist> LibraryStore::artists(bool downloadedOnly) {
    const auto text = sql(
        {CatalogueSelects::artist,
         downloadedOnly
             ? " WHERE EXISTS (SELECT 1 FROM tracks t JOIN downloads d ON d.track_id = t.id AND d.state = "
               "'done' "
               "LEFT JOIN albums al ON al.id = t.album_id WHERE t.artist_id = a.id OR al.artist_id = a.id)"
             : CatalogueSelects::listedArtist,
         " ORDER BY a.name_norm"});
    return artistList(*this, text, {});
}

// The listedArtist filter is not applied here, so an artist missing from artists() can still be
// found by id.
std::optional<Artist> LibraryStore::artist(std::string_view id) {
    return first(artistList(*this, sql({CatalogueSelects::artist, " WHERE a.id = ?"}), {id}));
}

WireCounts LibraryStore::counts() {
    return withConnection([](SQLiteConnection& db) {
        // Errors are caught per count, so one failing statement gives 0 for its own field while
        // the other two keep their values. All three run in one hold of the connection.
        const auto countOrZero = [&db](std::string_view text) -> std::int64_t {
            try {
                return db.scalarInt(text).value_or(0);
            } catch (const SQLiteError&) {
                return 0;
            }
        };
        return WireCounts{
            .artists = countOrZero("SELECT count(*) FROM artists"),
            .albums = countOrZero("SELECT count(*) FROM albums"),
            .tracks = countOrZero("SELECT count(*) FROM tracks WHERE removed_remote = 0"),
        };
    });
}

std::int64_t LibraryStore::removedTrackCount() {
    return count(*this, "SELECT count(*) FROM tracks WHERE removed_remote = 1");
}

std::vector<std::string> LibraryStore::albumArtworkIDs() {
    return texts(*this, "SELECT DISTINCT artwork_id FROM albums WHERE artwork_id IS NOT NULL");
}

} // namespace lyrelle
