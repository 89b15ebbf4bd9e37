/*
 * Keeps playlists, favourites and the queue of edits the server has yet to hear of. An edit
 * changes the local rows and, where needed, adds a row to ops inside the same transaction, so the
 * two stand or fall together. A playlist made here starts under a local id with pending_create
 * set, and further edits to it queue nothing until adoptPlaylistID puts the server's id in its
 * place and queues the differences. For other playlists, a rename, a new order or a deletion first
 * removes the queued ops it makes pointless. Listeners are told after the write.
 */
#include "Base/Json.hpp"
#include "Base/Uuid.hpp"
#include "Library/CatalogueSelects.hpp"
#include "Library/LibraryStore.hpp"
#include "Library/LibraryStoreAccess.hpp"

#include <algorithm>
#include <array>

namespace lyrelle {
namespace {

using storeAccess::readOr;
using storeAccess::writeDroppingErrors;
using Kind = PendingOp::Kind;

// Ties an op to its playlist: removePlaylistOps and adoptPlaylistID find ops by this key, so
// changing it would cut them off from ops already stored.
constexpr std::string_view playlistIDKey = "playlistID";

// Serves new playlists and new entries alike. Each call makes a fresh id, so two entries for the
// same track can be moved or removed separately.
std::string localID() {
    return "local-" + makeUuid();
}

// Compact JSON text; a text that is not UTF-8 cannot be written and fails as JsonError.
std::string compactJson(const Json& value) {
    try {
        return value.dump();
    } catch (const Json::type_error&) {
        throw JsonError("payload", "not valid UTF-8 text");
    }
}

// playlists() reads these columns by index, so the order here and there must match. Both counts go
// by entry: a track listed twice adds two to the total. Rows flagged deleted are hidden, though
// they stay in the table while the deletion waits in the queue.
constexpr std::string_view playlistListingSQL =
    "SELECT p.id, p.name, p.updated_at, (SELECT count(*) FROM playlist_entries e WHERE e.playlist_id = "
    "p.id),\n"
    "  (SELECT count(*) FROM playlist_entries e JOIN downloads d ON d.track_id = e.track_id AND d.state = "
    "'done' WHERE e.playlist_id = p.id),\n"
    "  p.pending_create, EXISTS (SELECT 1 FROM pins WHERE kind = 'playlist' AND id = p.id)\n"
    "FROM playlists p WHERE p.deleted = 0 ORDER BY p.updated_at DESC";

// Albums without artwork are left out, and the order by position lets artworkCollage favour the
// covers that come first in the playlist.
constexpr std::string_view artworkSQL =
    "SELECT al.artwork_id FROM playlist_entries e JOIN tracks t ON t.id = e.track_id JOIN albums al ON al.id "
    "= t.album_id WHERE e.playlist_id = ? AND al.artwork_id IS NOT NULL ORDER BY e.position";

constexpr std::size_t artworkCollageSize = 4;

// The shared track SELECT with the entry id put first, so the track's columns begin at 1.
const std::string& entriesSQL() {
    // The leading SELECT is cut off by length alone, so CatalogueSelects::track must begin with
    // that word and one space, name the tracks table t and end where a JOIN may follow. The text
    // is built once, at the first call.
    static const std::string text = [] {
        constexpr std::string_view select = "SELECT ";
        std::string sql = "SELECT e.entry_id, ";
        sql += CatalogueSelects::track.substr(select.size());
        sql += " JOIN playlist_entries e ON e.track_id = t.id WHERE e.playlist_id = ? ORDER BY e.position";
        return sql;
    }();
    return text;
}

// Keeps the first four different covers in playlist order: artworks a, a, b, a, c give a, b, c. A
// failed query gives no covers, so the playlist is still listed.
std::vector<std::string> artworkCollage(SQLiteConnection& db, const std::string& playlistID) {
    std::vector<std::string> ids;
    try {
        for (auto& id : db.query(artworkSQL, {playlistID}, [](const SQLRow& row) { return row.text(0); })) {
            if (ids.size() == artworkCollageSize) {
                break;
            }
            if (std::ranges::find(ids, id) == ids.end()) {
                ids.push_back(std::move(id));
            }
        }
    } catch (const SQLiteError&) {
        return {};
    }
    return ids;
}

// A row of ops as the queue's reader sees it; none for a kind that is not one of the six or a
// payload that is not a JSON object.
std::optional<PendingOp> decodeOp(const SQLRow& row) {
    const auto kind = pendingOpKindFromText(row.text(1));
    if (!kind) {
        return std::nullopt;
    }
    // With exceptions switched off, malformed text parses to a discarded value, which is not an
    // object either, so the one test below catches both cases.
    const Json payload = Json::parse(row.text(2), nullptr, false);
    if (!payload.is_object()) {
        return std::nullopt;
    }
    PendingOp op{.id = row.integer(0), .kind = *kind, .payload = {}, .list = {}, .attempts = row.integer(3)};
    // Only string values enter the map. The list is an array and is read separately below; values
    // of other types are dropped.
    for (const auto& [key, value] : payload.items()) {
        if (value.is_string()) {
            op.payload.emplace(key, value.get<std::string>());
        }
    }
    // The list is taken whole or not at all: one item that is not a string leaves op.list empty,
    // because a partial list would pass for a shorter playlist.
    if (const auto list = payload.find("list");
        list != payload.end() && list->is_array() &&
        std::ranges::all_of(*list, [](const Json& item) { return item.is_string(); })) {
        for (const Json& item : *list) {
            op.list.push_back(item.get<std::string>());
        }
    }
    return op;
}

// Throws on a database error, so an edit that needs the queue fails rather than working on an
// empty one.
std::vector<PendingOp> readOps(SQLiteConnection& db) {
    std::vector<PendingOp> ops;
    // Rows that decodeOp rejects are passed over but stay in the table, so pendingOpCount can be
    // higher than the number of ops returned here.
    for (auto& op : db.query("SELECT id, kind, payload, attempts FROM ops ORDER BY id", {}, decodeOp)) {
        if (op) {
            ops.push_back(std::move(*op));
        }
    }
    return ops;
}

// A missing key reads as empty text, so an op without the key does not match any real id it is
// compared with.
std::string member(const PendingOp& op, const std::string& key) {
    const auto found = op.payload.find(key);
    return found == op.payload.end() ? std::string() : found->second;
}

// Only a readable 1 counts: a failing test reads as not pending.
bool isPendingCreation(SQLiteConnection& db, std::string_view id) {
    try {
        // An id with no row gives an empty value, which is not equal to 1 and so also reads as not
        // pending.
        return db.scalarInt("SELECT pending_create FROM playlists WHERE id = ?", {id}) == 1;
    } catch (const SQLiteError&) {
        return false;
    }
}

// A track comes back once for each of its entries, in playlist order. Callers depend on both: the
// result is sent as the playlist's content and compared item by item in adoptPlaylistID.
std::vector<std::string> entryTrackIDs(SQLiteConnection& db, std::string_view playlistID) {
    return db.query("SELECT track_id FROM playlist_entries WHERE playlist_id = ? ORDER BY position",
                    {playlistID}, [](const SQLRow& row) { return row.text(0); });
}

// Numbers the tracks upwards from firstPosition: two tracks from 5 get positions 5 and 6. Existing
// rows are not shifted, so the caller must pass a position past the last one in use.
void insertEntries(SQLiteConnection& db, std::string_view playlistID, std::span<const std::string> trackIDs,
                   std::int64_t firstPosition) {
    std::int64_t position = firstPosition;
    for (const auto& trackID : trackIDs) {
        db.run("INSERT INTO playlist_entries (entry_id, playlist_id, track_id, position) VALUES (?,?,?,?)",
               {localID(), playlistID, trackID, position++});
    }
}

std::map<std::string, std::string> playlistPayload(std::string_view id) {
    return {{std::string(playlistIDKey), std::string(id)}};
}

} // namespace

std::vector<Playlist> LibraryStore::playlists() {
    return readOr(*this, std::vector<Playlist>{}, [](SQLiteConnection& db) {
        auto playlists = db.query(playlistListingSQL, {}, [](const SQLRow& row) {
            return Playlist{
                .id = row.text(0),
                .name = row.text(1),
                .updatedAt = row.date(2),
                .trackCount = row.integer(3),
                .artworkIDs = {},
                .downloadedCount = row.integer(4),
                .pendingCreation = row.boolean(5),
                .pinned = row.boolean(6),
            };
        });
        for (Playlist& playlist : playlists) {
            playlist.artworkIDs = artworkCollage(db, playlist.id);
        }
        return playlists;
    });
}

// Searches the full listing, so a playlist flagged deleted is not found, and the cost is that of
// listing all playlists with their covers.
std::optional<Playlist> LibraryStore::playlist(std::string_view id) {
    auto all = playlists();
    const auto found = std::ranges::find(all, id, &Playlist::id);
    if (found == all.end()) {
        return std::nullopt;
    }
    return std::move(*found);
}

std::vector<PlaylistEntry> LibraryStore::playlistEntries(std::string_view playlistID) {
    return readOr(*this, std::vector<PlaylistEntry>{}, [&](SQLiteConnection& db) {
        return db.query(entriesSQL(), {playlistID}, [](const SQLRow& row) {
            return PlaylistEntry{.id = row.text(0), .track = decodeTrackRow(row, 1)};
        });
    });
}

std::vector<PendingOp> LibraryStore::pendingOps() {
    return readOr(*this, std::vector<PendingOp>{}, readOps);
}

std::int64_t LibraryStore::pendingOpCount() {
    return readOr(*this, std::int64_t{0},
                  [](SQLiteConnection& db) { return db.scalarInt("SELECT count(*) FROM ops").value_or(0); });
}

// Gives the playlist as it stands now, which is how edits made before the creation is sent travel
// with it. Unlike the listing, it does not filter on the deleted flag.
std::optional<LibraryStore::LocalPlaylist> LibraryStore::localPlaylist(std::string_view id) {
    return readOr(*this, std::optional<LocalPlaylist>{},
                  [&](SQLiteConnection& db) -> std::optional<LocalPlaylist> {
                      auto rows = db.query("SELECT name, base_updated_at FROM playlists WHERE id = ?", {id},
                                           [&](const SQLRow& row) {
                                               return LocalPlaylist{.id = std::string(id),
                                                                    .name = row.text(0),
                                                                    .baseUpdatedAt = row.string(1),
                                                                    .trackIDs = {}};
                                           });
                      if (rows.empty()) {
                          return std::nullopt;
                      }
                      try {
                          rows.front().trackIDs = entryTrackIDs(db, id);
                      } catch (const SQLiteError&) {
                          // The playlist is still sent, without its tracks.
                      }
                      return std::move(rows.front());
                  });
}

// Must run inside the transaction that makes the edit, or a failure could leave an edit without
// its op. The list is written even when empty, and it would overwrite a payload entry named
// "list".
void LibraryStore::enqueueOp(SQLiteConnection& db, Timestamp now, PendingOp::Kind kind,
                             const std::map<std::string, std::string>& payload,
                             std::span<const std::string> list) {
    Json object(payload);
    object["list"] = Json(std::vector<std::string>(list.begin(), list.end()));
    db.run("INSERT INTO ops (kind, payload, created_at) VALUES (?,?,?)",
           {text(kind), compactJson(object), now.secondsSince1970});
}

// The playlist id sits inside the JSON payload, so the match is made here rather than in SQL. The
// ops are read in full before the first deletion, and a failed read throws, which makes the
// calling edit fail too.
void LibraryStore::removePlaylistOps(SQLiteConnection& db, std::span<const PendingOp::Kind> kinds,
                                     std::string_view playlistID) {
    for (const PendingOp& op : readOps(db)) {
        if (std::ranges::find(kinds, op.kind) != kinds.end() &&
            member(op, std::string(playlistIDKey)) == playlistID) {
            db.run("DELETE FROM ops WHERE id = ?", {op.id});
        }
    }
}

// The listing sorts by updated_at, newest first, so this also moves the playlist to the top.
void LibraryStore::touchPlaylist(SQLiteConnection& db, Timestamp now, std::string_view id) {
    db.run("UPDATE playlists SET updated_at = ? WHERE id = ?", {now.secondsSince1970, id});
}

void LibraryStore::setFavorite(std::string_view kind, std::string_view id, bool on) {
    const Timestamp now = clock_->now();
    // Any kind other than "album" is stored as a track.
    const bool album = kind == "album";
    transaction([&](SQLiteConnection& db) {
        if (on) {
            db.run(album ? "INSERT OR REPLACE INTO favorite_albums (album_id, created_at) VALUES (?,?)"
                         : "INSERT OR REPLACE INTO favorite_tracks (track_id, created_at) VALUES (?,?)",
                   {id, now.secondsSince1970});
        } else {
            db.run(album ? "DELETE FROM favorite_albums WHERE album_id = ?"
                         : "DELETE FROM favorite_tracks WHERE track_id = ?",
                   {id});
        }
        // Only the latest state matters to the server, so earlier ops for the same item go first:
        // switching on, off and on again leaves a single op with "on" set to "1". Here member(op,
        // "kind") is the payload's album or track, not the kind of the op.
        for (const PendingOp& op : readOps(db)) {
            if (op.kind == Kind::favorite && member(op, "kind") == kind && member(op, "id") == id) {
                db.run("DELETE FROM ops WHERE id = ?", {op.id});
            }
        }
        enqueueOp(db, now, Kind::favorite,
                  {{"kind", std::string(kind)}, {"id", std::string(id)}, {"on", on ? "1" : "0"}}, {});
    });
    notifyChanged();
}

std::string LibraryStore::createPlaylist(std::string_view name, std::span<const std::string> trackIDs) {
    const Timestamp now = clock_->now();
    const std::string id = localID();
    transaction([&](SQLiteConnection& db) {
        db.run("INSERT INTO playlists (id, name, created_at, updated_at, pending_create) VALUES (?,?,?,?,1)",
               {id, name, now.secondsSince1970, now.secondsSince1970});
        insertEntries(db, id, trackIDs, 0);
        // The op carries only the id. Name and tracks stay in the rows, so they can still change
        // before the creation is sent.
        enqueueOp(db, now, Kind::playlistCreate, playlistPayload(id), {});
    });
    notifyChanged();
    return id;
}

void LibraryStore::renamePlaylist(std::string_view id, std::string_view name) {
    const Timestamp now = clock_->now();
    transaction([&](SQLiteConnection& db) {
        db.run("UPDATE playlists SET name = ? WHERE id = ?", {name, id});
        touchPlaylist(db, now, id);
        // The creation will carry the new name. Returning here leaves only the lambda, so the
        // rename is kept and listeners are still told.
        if (isPendingCreation(db, id)) {
            return;
        }
        // A queued rename is overtaken by this one: renaming to A and then to B leaves one op, for
        // B.
        removePlaylistOps(db, std::array{Kind::playlistRename}, id);
        auto payload = playlistPayload(id);
        payload.emplace("name", name);
        enqueueOp(db, now, Kind::playlistRename, payload, {});
    });
    notifyChanged();
}

void LibraryStore::deletePlaylist(std::string_view id) {
    const Timestamp now = clock_->now();
    transaction([&](SQLiteConnection& db) {
        // None of these ops matters once the playlist is gone. The creation is among them, so a
        // playlist not yet sent is never made on the server.
        removePlaylistOps(
            db, std::array{Kind::playlistRename, Kind::playlistAdd, Kind::playlistSet, Kind::playlistCreate},
            id);
        // A playlist still pending creation has no server id to delete by, so its rows go at once.
        // Otherwise the row is only flagged and its entries are kept, which is what lets
        // restorePlaylist bring it back.
        if (isPendingCreation(db, id)) {
            db.run("DELETE FROM playlist_entries WHERE playlist_id = ?", {id});
            db.run("DELETE FROM playlists WHERE id = ?", {id});
        } else {
            db.run("UPDATE playlists SET deleted = 1 WHERE id = ?", {id});
            enqueueOp(db, now, Kind::playlistDelete, playlistPayload(id), {});
        }
        db.run("DELETE FROM pins WHERE kind = 'playlist' AND id = ?", {id});
    });
    notifyChanged();
}

void LibraryStore::addToPlaylist(std::string_view id, std::span<const std::string> trackIDs) {
    // Adding nothing must not move the playlist up the listing or queue an op.
    if (trackIDs.empty()) {
        return;
    }
    const Timestamp now = clock_->now();
    transaction([&](SQLiteConnection& db) {
        // An empty playlist gives -1, so its first entry lands at position 0; with positions 0 to
        // 4 taken, the next is 5.
        const std::int64_t last =
            db.scalarInt("SELECT coalesce(max(position), -1) FROM playlist_entries WHERE playlist_id = ?",
                         {id})
                .value_or(-1);
        insertEntries(db, id, trackIDs, last + 1);
        touchPlaylist(db, now, id);
        if (isPendingCreation(db, id)) {
            return;
        }
        // Earlier additions stay queued, because each op holds only its own tracks and none
        // replaces another.
        enqueueOp(db, now, Kind::playlistAdd, playlistPayload(id), trackIDs);
    });
    notifyChanged();
}

// Treats entryIDs as the complete playlist: an entry missing from it is deleted, so an empty list
// empties the playlist. Use editPlaylistEntries when entries may have been added since the caller
// read them.
void LibraryStore::setPlaylistEntries(std::string_view id, std::span<const std::string> entryIDs) {
    writeEntryOrder(id, entryIDs, [&](const std::string& entryID) {
        return std::ranges::find(entryIDs, entryID) == entryIDs.end();
    });
}

// Deletes only entries the caller had seen and then left out, so one added meanwhile survives.
// With a, b, c, d stored, known a, b, c and edited c, a, only b is deleted and the order becomes
// c, a, d.
void LibraryStore::editPlaylistEntries(std::string_view id, std::span<const std::string> known,
                                       std::span<const std::string> edited) {
    writeEntryOrder(id, edited, [&](const std::string& entryID) {
        return std::ranges::find(known, entryID) != known.end() &&
               std::ranges::find(edited, entryID) == edited.end();
    });
}

// Common part of setPlaylistEntries and editPlaylistEntries, which differ only in the removed
// test. Both tests spare the ids in order, so an entry about to be given a position is not deleted
// first.
void LibraryStore::writeEntryOrder(std::string_view id, std::span<const std::string> order,
                                   const std::function<bool(const std::string&)>& removed) {
    const Timestamp now = clock_->now();
    transaction([&](SQLiteConnection& db) {
        const auto existing =
            db.query("SELECT entry_id FROM playlist_entries WHERE playlist_id = ? ORDER BY position", {id},
                     [](const SQLRow& row) { return row.text(0); });
        // Entries neither removed nor placed by the caller; they follow the ordered ones and keep
        // their order among themselves.
        std::vector<std::string> unlisted;
        for (const auto& entryID : existing) {
            if (removed(entryID)) {
                db.run("DELETE FROM playlist_entries WHERE entry_id = ?", {entryID});
            } else if (std::ranges::find(order, entryID) == order.end()) {
                unlisted.push_back(entryID);
            }
        }
        std::int64_t position = 0;
        // An id that is no longer in this playlist updates nothing but still uses up a number. The
        // gap does no harm, since positions are only compared. An id given twice ends at its later
        // position.
        for (const auto& entryID : order) {
            db.run("UPDATE playlist_entries SET position = ? WHERE entry_id = ? AND playlist_id = ?",
                   {position++, entryID, id});
        }
        for (const auto& entryID : unlisted) {
            db.run("UPDATE playlist_entries SET position = ? WHERE entry_id = ?", {position++, entryID});
        }
        touchPlaylist(db, now, id);
        if (isPendingCreation(db, id)) {
            return;
        }
        // The new op holds the whole track list, so queued additions and earlier orders are
        // already contained in it. Leaving an addition queued could add its tracks a second time.
        removePlaylistOps(db, std::array{Kind::playlistAdd, Kind::playlistSet}, id);
        // The tracks are read back only after the positions are written, so the op carries the new
        // order.
        enqueueOp(db, now, Kind::playlistSet, playlistPayload(id), entryTrackIDs(db, id));
    });
    notifyChanged();
}

void LibraryStore::removeOp(std::int64_t id) {
    writeDroppingErrors(*this, [&](SQLiteConnection& db) { db.run("DELETE FROM ops WHERE id = ?", {id}); });
}

// The op stays queued; the raised count comes back as attempts when the queue is next read.
void LibraryStore::failOp(std::int64_t id, std::string_view error) {
    writeDroppingErrors(*this, [&](SQLiteConnection& db) {
        db.run("UPDATE ops SET attempts = attempts + 1, last_error = ? WHERE id = ?", {error, id});
    });
}

// A failed write reaches the caller here, unlike in removeOp and failOp. json_set adds the key to
// the stored payload, or overwrites it, and leaves the other keys alone.
void LibraryStore::markOpSent(std::int64_t id, Timestamp time) {
    transaction([&](SQLiteConnection& db) {
        db.run("UPDATE ops SET payload = json_set(payload, '$.' || ?, ?) WHERE id = ?",
               {sentOpKey, iso(time), id});
    });
}

// No time is stored as null, which clears an earlier base.
void LibraryStore::setPlaylistBase(std::string_view id, std::optional<Timestamp> time) {
    writeDroppingErrors(*this, [&](SQLiteConnection& db) {
        db.run("UPDATE playlists SET base_updated_at = ? WHERE id = ?",
               {time ? SQLValue(iso(*time)) : SQLValue(), id});
    });
}

// Removes the rows outright and queues nothing, so the server is not asked to delete its copy. Ops
// and pins that name the id are left as they are.
void LibraryStore::forgetPlaylist(std::string_view id) {
    writeDroppingErrors(*this, [&](SQLiteConnection& db) {
        db.run("DELETE FROM playlist_entries WHERE playlist_id = ?", {id});
    });
    writeDroppingErrors(*this,
                        [&](SQLiteConnection& db) { db.run("DELETE FROM playlists WHERE id = ?", {id}); });
    notifyChanged();
}

// Undoes the flag set by deletePlaylist. The entries were kept and reappear in their old order,
// but the pin was deleted and does not come back.
void LibraryStore::restorePlaylist(std::string_view id) {
    writeDroppingErrors(
        *this, [&](SQLiteConnection& db) { db.run("UPDATE playlists SET deleted = 0 WHERE id = ?", {id}); });
    notifyChanged();
}

// Takes the playlist as it was sent, since only a comparison with that state shows which later
// edits the server lacks. The id change, the rewritten ops and the new ops share one transaction,
// so no row is left under the old id.
void LibraryStore::adoptPlaylistID(const LocalPlaylist& sent, std::string_view serverID,
                                   std::optional<Timestamp> version) {
    const Timestamp now = clock_->now();
    // Within this method the name hides the localID() function above.
    const std::string& localID = sent.id;
    const SQLValue stamp = version ? SQLValue(iso(*version)) : SQLValue();
    transaction([&](SQLiteConnection& db) {
        const auto names = db.query("SELECT name FROM playlists WHERE id = ?", {localID},
                                    [](const SQLRow& row) { return row.text(0); });
        if (names.empty()) {
            // Deleted here while its creation was on its way: the server's copy goes the way of a
            // playlist deleted after its creation, through a row kept flagged deleted.
            db.run(
                "INSERT INTO playlists (id, name, created_at, updated_at, base_updated_at, deleted) VALUES "
                "(?,?,?,?,?,1)",
                {serverID, sent.name, now.secondsSince1970, now.secondsSince1970, stamp});
            enqueueOp(db, now, Kind::playlistDelete, playlistPayload(serverID), {});
            return;
        }
        // Clearing pending_create makes later edits queue their own ops again. Entries and pins
        // refer to the playlist by id, so they must change with it.
        db.run("UPDATE playlists SET id = ?, pending_create = 0, base_updated_at = ? WHERE id = ?",
               {serverID, stamp, localID});
        db.run("UPDATE playlist_entries SET playlist_id = ? WHERE playlist_id = ?", {serverID, localID});
        db.run("UPDATE pins SET id = ? WHERE kind = 'playlist' AND id = ?", {serverID, localID});

        struct Rewrite {
            std::int64_t id;
            std::string payload;
        };
        // Works on the stored JSON rather than on decodeOp's result, so payload keys that
        // PendingOp does not keep survive the rewrite.
        const auto rewrites = db.query("SELECT id, payload FROM ops ORDER BY id", {}, [&](const SQLRow& row) {
            Json payload = Json::parse(row.text(1), nullptr, false);
            if (!payload.is_object()) {
                return std::optional<Rewrite>();
            }
            const auto named = payload.find(std::string(playlistIDKey));
            if (named == payload.end() || !named->is_string() || named->get<std::string>() != localID) {
                return std::optional<Rewrite>();
            }
            *named = std::string(serverID);
            return std::optional<Rewrite>(Rewrite{row.integer(0), compactJson(payload)});
        });
        // The updates wait until the query has finished, so the table is not changed while it is
        // being read.
        for (const auto& rewrite : rewrites) {
            if (rewrite) {
                db.run("UPDATE ops SET payload = ? WHERE id = ?", {rewrite->payload, rewrite->id});
            }
        }

        // Edits made while the creation was on its way queued nothing, the playlist being pending
        // creation then: what the server lacks of them is queued now.
        if (names.front() != sent.name) {
            auto payload = playlistPayload(serverID);
            payload.emplace("name", names.front());
            enqueueOp(db, now, Kind::playlistRename, payload, {});
        }
        // Order counts: t1, t2 sent and t2, t1 stored now queues a new order. If localPlaylist
        // could not read the tracks and the playlist went out without them, the lists differ here
        // and the full list is queued.
        if (const auto trackIDs = entryTrackIDs(db, serverID); trackIDs != sent.trackIDs) {
            enqueueOp(db, now, Kind::playlistSet, playlistPayload(serverID), trackIDs);
        }
    });
    notifyChanged();
}

} // namespace lyrelle
