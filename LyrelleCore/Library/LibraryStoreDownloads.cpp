/*
 * Keeps the download queue and the pins in the store's database. A downloads row is created as
 * queued, is moved between states by the UPDATEs here, and becomes done once its file's path,
 * asset and size are recorded. Listings share one SELECT, decoded by readItem. Reads through
 * readOr answer an empty value on a database error, and writes through writeDroppingErrors lose
 * theirs silently, so a caller sees a lost write only where a flag or count comes back. Pins are
 * stored apart from the queue: missingPinnedTrackIDs names the pinned tracks that have no row yet,
 * and enqueueDownloads takes such a list.
 */
#include "Library/CatalogueSelects.hpp"
#include "Library/LibraryStore.hpp"
#include "Library/LibraryStoreAccess.hpp"

namespace lyrelle {
namespace {

using storeAccess::readOr;
using storeAccess::writeDroppingErrors;

// 13 columns, read by readItem.
constexpr std::string_view downloadListingSQL =
    "SELECT d.track_id, coalesce(t.title, ''), coalesce(ar.name, ''), coalesce(al.title, ''), al.artwork_id, "
    "d.state, d.bytes_received,\n"
    "  CASE WHEN d.bytes_total > 0 THEN d.bytes_total ELSE coalesce(t.size_bytes, 0) END, d.error, "
    "d.queued_at, d.completed_at, d.rel_path, d.asset_id\n"
    "FROM downloads d LEFT JOIN tracks t ON t.id = d.track_id LEFT JOIN artists ar ON ar.id = t.artist_id "
    "LEFT JOIN albums al ON al.id = t.album_id";

// Active rows come first and done ones last; within a state the latest completion leads, and rows
// without one count as 0 and fall back to queue order. The text ends in LIMIT ?, so the limit must
// be the last value bound.
constexpr std::string_view listingOrder =
    " ORDER BY CASE d.state WHEN 'downloading' THEN 0 WHEN 'queued' THEN 1 WHEN 'paused' THEN 2 WHEN "
    "'failed' "
    "THEN 3 ELSE 4 END, coalesce(d.completed_at, 0) DESC, d.queued_at, d.rowid LIMIT ?";

// Each queued id is this much later than the one before it, so one call keeps its order in the
// queue even when the clock does not move.
constexpr double enqueueSpacing = 0.0001;

// Whether a pin covers the track `t`: the library pin, its album's pin or the pin of a playlist
// holding it. The pinned playlists' tracks and the pinned albums are each gathered once (uncorrelated
// IN subqueries), instead of searching the pinned playlists' entries again for every track.
constexpr std::string_view pinCoversTrack =
    "(EXISTS (SELECT 1 FROM pins WHERE kind = 'library')\n"
    "  OR t.album_id IN (SELECT id FROM pins WHERE kind = 'album')\n"
    "  OR t.id IN (SELECT e.track_id FROM pins p JOIN playlist_entries e ON e.playlist_id = p.id WHERE "
    "p.kind = 'playlist'))";

// The column numbers follow the SELECT list of downloadListingSQL, so the two must change
// together. A state text that no enum value matches is shown as failed.
DownloadItem readItem(const SQLRow& row) {
    // Null until the download first completes, so it is read as optional instead of through
    // row.date like queued_at.
    const auto completedAt = row.optDouble(10);
    return DownloadItem{
        .trackID = row.text(0),
        .title = row.text(1),
        .artistName = row.text(2),
        .albumTitle = row.text(3),
        .artworkID = row.string(4),
        .state = downloadStateFromText(row.text(5)).value_or(DownloadState::failed),
        .bytesReceived = row.integer(6),
        .bytesTotal = row.integer(7),
        .error = row.string(8),
        .queuedAt = row.date(9),
        .completedAt = completedAt ? std::optional(Timestamp{*completedAt}) : std::nullopt,
        .relativePath = row.string(11),
        .assetID = row.string(12),
    };
}

// A database error gives an empty list, which a caller cannot tell from a listing without rows.
std::vector<DownloadItem> items(LibraryStore& store, const std::string& sql,
                                const SQLParameters& parameters) {
    return readOr(store, std::vector<DownloadItem>{},
                  [&](SQLiteConnection& db) { return db.query(sql, parameters, readItem); });
}

} // namespace

// No states means no filter, whereas an empty list of states gives "IN ()", which SQLite accepts
// and which matches no row. For queued and paused the filter reads "d.state IN (?,?)", and three
// values are bound: the two state texts, then the limit.
std::vector<DownloadItem> LibraryStore::downloads(const std::optional<std::vector<DownloadState>>& states,
                                                  std::int64_t limit) {
    // The filter is made of placeholders only, bound to the states' own fixed texts.
    std::string sql(downloadListingSQL);
    std::vector<SQLValue> parameters;
    if (states) {
        sql += " WHERE d.state IN (";
        for (const DownloadState state : *states) {
            // The list being empty marks the first placeholder, so this test has to run before the
            // state is added to it.
            sql += parameters.empty() ? "?" : ",?";
            parameters.emplace_back(text(state));
        }
        sql += ")";
    }
    sql += listingOrder;
    parameters.emplace_back(limit);
    return items(*this, sql, parameters);
}

std::optional<DownloadItem> LibraryStore::download(std::string_view trackID) {
    // Built on the first call and reused, since only the bound id differs between calls. track_id
    // is unique in downloads, so at most one row answers.
    static const std::string sql = std::string(downloadListingSQL) + " WHERE d.track_id = ?";
    auto found = items(*this, sql, {trackID});
    if (found.empty()) {
        return std::nullopt;
    }
    return std::move(found.front());
}

// Oldest queued_at first, the same order moveDownloads takes rows in. listingOrder would not do
// here: a finished row requeued for a changed file keeps its completed_at, which would put it
// ahead of the queue.
std::vector<DownloadItem> LibraryStore::nextQueuedDownloads(std::int64_t limit) {
    static const std::string sql =
        std::string(downloadListingSQL) + " WHERE d.state = 'queued' ORDER BY d.queued_at, d.rowid LIMIT ?";
    return items(*this, sql, {limit});
}

// Answers the ids it really queued, in the order given. Everything runs in one transaction, so an
// error queues none of them, answers an empty list and announces nothing.
std::vector<std::string> LibraryStore::enqueueDownloads(std::span<const std::string> trackIDs) {
    // Read once, so all ids of the call are spaced from the same base: the one at index 3 gets now
    // + 0.0003 seconds. Skipped ids use up their step too, which leaves a gap but keeps the order.
    const Timestamp now = clock_->now();
    std::vector<std::string> queued;
    try {
        queued = transaction([&](SQLiteConnection& db) {
            std::vector<std::string> result;
            for (std::size_t i = 0; i < trackIDs.size(); ++i) {
                const std::string& id = trackIDs[i];
                struct Facts {
                    bool removed;
                    std::int64_t sizeBytes;
                };
                const auto track = db.query("SELECT removed_remote, size_bytes FROM tracks WHERE id = ?",
                                            {id}, [](const SQLRow& row) {
                                                return Facts{row.boolean(0), row.integer(1)};
                                            });
                // A track the catalogue does not hold, or one kept only for its existing file
                // after the server removed it, cannot be queued.
                if (track.empty() || track.front().removed) {
                    continue;
                }
                const auto state = db.scalarText("SELECT state FROM downloads WHERE track_id = ?", {id});
                // Only a track without a row, or with a failed or paused one, goes on; queued,
                // downloading and done rows stay untouched. An id given twice is therefore queued
                // and returned once, as its second turn finds the row already queued.
                if (state && *state != "failed" && *state != "paused") {
                    continue;
                }
                // A row that exists keeps its queued_at and byte counts, so a retried or resumed
                // download returns to its old place in the queue. Only a new row gets the time
                // computed here.
                db.run("INSERT INTO downloads (track_id, state, bytes_total, queued_at) VALUES (?, 'queued', "
                       "?, ?)\n"
                       "ON CONFLICT(track_id) DO UPDATE SET state = 'queued', error = NULL, attempts = 0",
                       {id, track.front().sizeBytes,
                        now.secondsSince1970 + static_cast<double>(i) * enqueueSpacing});
                result.push_back(id);
            }
            return result;
        });
    } catch (const SQLiteError&) {
        return {};
    }
    // Announced after the transaction has ended, so a listener that reads the store finds the
    // committed rows.
    if (!queued.empty()) {
        notifyChanged();
    }
    return queued;
}

// Sets the state whatever it was before, unlike moveDownload. The error text is replaced each
// time, with null when none is given. A paused row given an error text counts as waiting out a
// back-off, and requeueInterruptedDownloads will queue it again.
void LibraryStore::setDownloadState(std::string_view trackID, DownloadState state,
                                    const std::optional<std::string>& error, bool countAttempt) {
    writeDroppingErrors(*this, [&](SQLiteConnection& db) {
        db.run("UPDATE downloads SET state = ?, error = ?, attempts = attempts + ? WHERE track_id = ?",
               {text(state), SQLValue::of(error), countAttempt ? 1 : 0, trackID});
    });
    notifyChanged();
}

// Does not announce a change, unlike the state writes. While bytes_total is 0, listings show the
// track's catalogue size in its place.
void LibraryStore::setDownloadProgress(std::string_view trackID, std::int64_t bytesReceived,
                                       std::int64_t bytesTotal) {
    writeDroppingErrors(*this, [&](SQLiteConnection& db) {
        db.run("UPDATE downloads SET bytes_received = ?, bytes_total = ? WHERE track_id = ?",
               {bytesReceived, bytesTotal, trackID});
    });
}

std::int64_t LibraryStore::downloadAttempts(std::string_view trackID) {
    return readOr(*this, std::int64_t{0}, [&](SQLiteConnection& db) {
        return db.scalarInt("SELECT attempts FROM downloads WHERE track_id = ?", {trackID}).value_or(0);
    });
}

// An UPDATE alone, so a row removed while its file was being fetched is not brought back. Both
// byte counts take the final size, so a listing shows the download as full whatever progress was
// last written.
void LibraryStore::completeDownload(std::string_view trackID, std::string_view relativePath,
                                    const std::optional<std::string>& assetID,
                                    const std::optional<std::string>& sha256, std::int64_t sizeBytes) {
    const Timestamp now = clock_->now();
    writeDroppingErrors(*this, [&](SQLiteConnection& db) {
        db.run("UPDATE downloads SET state = 'done', rel_path = ?, asset_id = ?, sha256 = ?, bytes_received "
               "= ?, "
               "bytes_total = ?, error = NULL, completed_at = ? WHERE track_id = ?",
               {relativePath, SQLValue::of(assetID), SQLValue::of(sha256), sizeBytes, sizeBytes,
                now.secondsSince1970, trackID});
    });
    notifyChanged();
}

// The asset id is what requeueChangedFiles compares with the track's current one; a done row
// without it is never requeued for a changed file.
void LibraryStore::recordDownloadAsset(std::string_view trackID, std::string_view assetID) {
    writeDroppingErrors(*this, [&](SQLiteConnection& db) {
        db.run("UPDATE downloads SET asset_id = ? WHERE track_id = ?", {assetID, trackID});
    });
}

void LibraryStore::recordDownloadPath(std::string_view trackID, std::string_view relativePath) {
    writeDroppingErrors(*this, [&](SQLiteConnection& db) {
        db.run("UPDATE downloads SET rel_path = ? WHERE track_id = ?", {relativePath, trackID});
    });
}

// With keepDone a finished download is left alone. The path is returned only when a row was
// deleted, and it is the caller's only way to learn which file the row named.
std::optional<std::string> LibraryStore::removeDownload(std::string_view trackID, bool keepDone) {
    // Statement by statement: each failure is dropped, but a row that could not be deleted keeps its
    // file and its track, and no path is returned for it.
    const auto path = withConnection([&](SQLiteConnection& db) -> std::optional<std::string> {
        std::optional<std::string> relativePath;
        try {
            // Read before the DELETE, because the path goes with the row.
            relativePath = db.scalarText("SELECT rel_path FROM downloads WHERE track_id = ?", {trackID});
        } catch (const SQLiteError&) {
            // Without its path the file stays on disk; the row still goes.
        }
        std::int64_t deleted = 0;
        try {
            // The state is tested within the DELETE itself, so the decision rests on the row as it
            // stands at that moment.
            deleted = keepDone ? db.run("DELETE FROM downloads WHERE track_id = ? AND state <> ?",
                                        {trackID, text(DownloadState::done)})
                               : db.run("DELETE FROM downloads WHERE track_id = ?", {trackID});
        } catch (const SQLiteError&) {
            return std::nullopt;
        }
        // Either the row is done or there is none. Stopping here keeps the track row that a
        // finished download still needs. Without keepDone a missing row does not stop the clean-up
        // below.
        if (keepDone && deleted == 0) {
            return std::nullopt;
        }
        try {
            // A track flagged removed_remote was kept only for its finished download, so it goes
            // once that row is gone. The search row goes first, as its rowid is looked up through
            // the track.
            if (db.scalarInt("SELECT removed_remote FROM tracks WHERE id = ?", {trackID}) == 1) {
                db.run("DELETE FROM search WHERE rowid = (SELECT rowid FROM tracks WHERE id = ?)", {trackID});
                db.run("DELETE FROM tracks WHERE id = ?", {trackID});
            }
        } catch (const SQLiteError&) {
            // The track stays listed until a later pass removes it.
        }
        return deleted > 0 ? relativePath : std::nullopt;
    });
    notifyChanged();
    return path;
}

void LibraryStore::requeueInterruptedDownloads() {
    // A paused row with a failure text was waiting out a back-off; the user's own pause has none.
    writeDroppingErrors(*this, [](SQLiteConnection& db) {
        // queued_at stays, so these rows return to their earlier places in the queue, and attempts
        // stays, so tries already counted still count. A pause made through moveDownload clears
        // the error and is therefore left paused.
        db.run("UPDATE downloads SET state = 'queued', error = NULL WHERE state = 'downloading' OR (state = "
               "'paused' AND error IS NOT NULL)");
    });
    notifyChanged();
}

// The expected state is part of the WHERE, so the move is lost if the row has changed meanwhile:
// moving from downloading to paused does nothing and answers false once the row is done. A missing
// row or a database error also answers false, as changed then stays 0.
bool LibraryStore::moveDownload(std::string_view trackID, DownloadState from, DownloadState to) {
    std::int64_t changed = 0;
    writeDroppingErrors(*this, [&](SQLiteConnection& db) {
        changed = db.run("UPDATE downloads SET state = ?, error = NULL WHERE track_id = ? AND state = ?",
                         {text(to), trackID, text(from)});
    });
    if (changed > 0) {
        notifyChanged();
    }
    return changed > 0;
}

// Moves the oldest rows first and answers how many moved. With queued_at 5, 6 and 7 and a limit of
// 2, the rows at 5 and 6 move. The limit sits in a subquery because a standard SQLite build takes
// no LIMIT on UPDATE.
std::int64_t LibraryStore::moveDownloads(DownloadState from, DownloadState to, std::int64_t limit) {
    // The state index hands the rows over in queue order, so the limit costs no sort.
    std::int64_t changed = 0;
    writeDroppingErrors(*this, [&](SQLiteConnection& db) {
        changed = db.run("UPDATE downloads SET state = ?, error = NULL WHERE rowid IN (SELECT rowid FROM "
                         "downloads WHERE state = ? ORDER BY queued_at, rowid LIMIT ?)",
                         {text(to), text(from), limit});
    });
    if (changed > 0) {
        notifyChanged();
    }
    return changed;
}

// Looks for another track's row naming the same file. Rows in any state count, since a requeued
// row keeps its old path.
bool LibraryStore::isRelativePathUsed(std::string_view relativePath, std::string_view trackID) {
    return readOr(*this, false, [&](SQLiteConnection& db) {
        return db.scalarInt("SELECT count(*) FROM downloads WHERE rel_path = ? AND track_id <> ?",
                            {relativePath, trackID})
                   .value_or(0) > 0;
    });
}

// The size is bytes_total, which completeDownload sets to the finished file's size.
std::vector<LibraryStore::DownloadedFile> LibraryStore::downloadedFiles() {
    return readOr(*this, std::vector<DownloadedFile>{}, [](SQLiteConnection& db) {
        return db.query(
            "SELECT track_id, rel_path, bytes_total FROM downloads WHERE state = 'done' AND rel_path "
            "IS NOT NULL",
            {}, [](const SQLRow& row) {
                return DownloadedFile{row.text(0), row.text(1), row.integer(2)};
            });
    });
}

// Both statements take the kind and then the id, so one parameter list serves either. Unpinning
// leaves the downloads as they are; unpinnedTrackIDs tells which tracks no pin covers any more.
void LibraryStore::setPinned(PinKind kind, std::string_view id, bool on) {
    writeDroppingErrors(*this, [&](SQLiteConnection& db) {
        db.run(on ? "INSERT OR IGNORE INTO pins (kind, id) VALUES (?,?)"
                  : "DELETE FROM pins WHERE kind = ? AND id = ?",
               {text(kind), id});
    });
    notifyChanged();
}

// Looks for this exact pin only: an album covered by the library pin alone is not pinned here.
bool LibraryStore::isPinned(PinKind kind, std::string_view id) {
    return readOr(*this, false, [&](SQLiteConnection& db) {
        return db.scalarInt("SELECT count(*) FROM pins WHERE kind = ? AND id = ?", {text(kind), id})
                   .value_or(0) > 0;
    });
}

// Any downloads row, even a paused or failed one, keeps a track out of this list, so queueing the
// result does not undo a user's pause.
std::vector<std::string> LibraryStore::missingPinnedTrackIDs() {
    return readOr(*this, std::vector<std::string>{}, [](SQLiteConnection& db) {
        return db.query("SELECT t.id FROM tracks t WHERE t.removed_remote = 0 AND NOT EXISTS (SELECT 1 FROM "
                        "downloads d WHERE d.track_id = t.id) AND " +
                            std::string(pinCoversTrack),
                        {}, [](const SQLRow& row) { return row.text(0); });
    });
}

// Keeps the order of the ids given, through the array index in j.key. Given a, b and c with only
// b's album pinned, it answers a and c. An id without a track row counts as unpinned, even under
// the library pin.
std::vector<std::string> LibraryStore::unpinnedTrackIDs(std::span<const std::string> trackIDs) {
    std::string ids;
    try {
        // The ids travel as one JSON array in one bound value, so the statement's text stays the
        // same for a list of any length.
        ids = Json(std::vector<std::string>(trackIDs.begin(), trackIDs.end())).dump();
    } catch (const Json::type_error&) {
        return {}; // an id that is not UTF-8 names no track of the catalogue
    }
    // One statement for the whole list, so the pinned tracks are gathered once.
    return readOr(*this, std::vector<std::string>{}, [&](SQLiteConnection& db) {
        return db.query("SELECT j.value FROM json_each(?) j WHERE NOT EXISTS (SELECT 1 FROM tracks t WHERE "
                        "t.id = j.value AND " +
                            std::string(pinCoversTrack) + ") ORDER BY j.key",
                        {ids}, [](const SQLRow& row) { return row.text(0); });
    });
}

// Counted, not listed, and the downloaded albums read from the albums' stored figures: the home page
// reads these first, and the page the next click opens waits behind them on the read thread.
LibraryStats LibraryStore::stats() {
    return withConnection([&](SQLiteConnection& db) {
        // Each figure catches its own error and becomes 0, so one failing count does not blank the
        // others.
        const auto figure = [&db](std::string_view sql) -> std::int64_t {
            try {
                return db.scalarInt(sql).value_or(0);
            } catch (const SQLiteError&) {
                return 0;
            }
        };
        return LibraryStats{
            .artists =
                figure(std::string("SELECT count(*) FROM artists a").append(CatalogueSelects::listedArtist)),
            .albums = figure("SELECT count(*) FROM albums"),
            .tracks = figure("SELECT count(*) FROM tracks"),
            .downloadedTracks = figure("SELECT count(*) FROM downloads WHERE state = 'done'"),
            .downloadedAlbums = figure("SELECT count(*) FROM albums WHERE downloaded_count > 0"),
            .downloadedBytes =
                figure("SELECT coalesce(sum(bytes_total), 0) FROM downloads WHERE state = 'done'"),
            .totalBytes = figure("SELECT coalesce(sum(size_bytes), 0) FROM tracks WHERE removed_remote = 0"),
        };
    });
}

// Sums the catalogue sizes of the tracks not yet downloaded: one of 5 MB still missing and one of
// 7 MB already done give 5 MB. Bytes already received for an unfinished download are not
// subtracted.
std::int64_t LibraryStore::bytesNeeded(std::span<const std::string> trackIDs) {
    std::int64_t bytes = 0;
    for (const Track& track : tracks(trackIDs)) {
        if (!track.isDownloaded()) {
            bytes += track.sizeBytes;
        }
    }
    return bytes;
}

// The number and total size of the tracks still on the server but not downloaded here. A done row
// without a path counts as missing. As a track has at most one downloads row, the join counts no
// track twice.
LibraryStore::DownloadBacklog LibraryStore::downloadBacklog() {
    return readOr(*this, DownloadBacklog{}, [](SQLiteConnection& db) {
        // The same test as Track::isDownloaded, written for a track without a downloads row too.
        const auto rows = db.query(
            "SELECT count(*), coalesce(sum(t.size_bytes), 0) FROM tracks t LEFT JOIN downloads d ON "
            "d.track_id = t.id WHERE t.removed_remote = 0 AND (d.state IS NULL OR d.state <> 'done' OR "
            "d.rel_path IS NULL)",
            {}, [](const SQLRow& row) {
                return DownloadBacklog{row.integer(0), row.integer(1)};
            });
        // An aggregate without GROUP BY answers one row even when no track matches, with 0 tracks
        // and, through coalesce, 0 bytes.
        return rows.empty() ? DownloadBacklog{} : rows.front();
    });
}

} // namespace lyrelle
