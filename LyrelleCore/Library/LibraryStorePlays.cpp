/*
 * Stores the listening history along with cached lyrics, loudness measurements and notices. A play
 * recorded here is saved as unsynced, handed out by unsyncedPlays and marked once the caller
 * reports it synced, while plays from the server arrive already marked. Most of this is data the
 * app can do without for a while, so failed reads give an empty result and failed writes are
 * dropped; writeServerPlays alone lets errors through to its caller.
 */
#include "Library/LibraryStore.hpp"
#include "Library/LibraryStoreAccess.hpp"

#include <algorithm>
#include <unordered_map>

namespace lyrelle {
namespace {

using storeAccess::readOr;
using storeAccess::writeDroppingErrors;

// Reads by column index, so the SELECTs in unsyncedPlays and history must list the same columns in
// this order.
PlayRecord readPlay(const SQLRow& row) {
    return PlayRecord{
        .id = row.text(0),
        .trackID = row.text(1),
        .playedAt = row.date(2),
        .listenedMs = row.integer(3),
        .completed = row.boolean(4),
        .source = row.text(5),
    };
}

} // namespace

void LibraryStore::addPlay(const PlayRecord& record) {
    writeDroppingErrors(*this, [&](SQLiteConnection& db) {
        // If the insert clashes with a play already stored, that row stays as it is, including its
        // synced mark.
        db.run(
            "INSERT OR IGNORE INTO plays (id, track_id, played_at, listened_ms, completed, source, synced) "
            "VALUES (?,?,?,?,?,?,0)",
            {record.id, record.trackID, record.playedAt.secondsSince1970, record.listenedMs,
             SQLValue::of(record.completed), record.source});
    });
    notifyChanged();
}

// Oldest plays come first. The same ones are returned again until markPlaysSynced has marked them.
std::vector<PlayRecord> LibraryStore::unsyncedPlays(std::int64_t limit) {
    return readOr(*this, std::vector<PlayRecord>{}, [&](SQLiteConnection& db) {
        return db.query(
            "SELECT id, track_id, played_at, listened_ms, completed, source FROM plays WHERE synced = 0 "
            "ORDER BY played_at LIMIT ?",
            {limit}, readPlay);
    });
}

void LibraryStore::markPlaysSynced(std::span<const std::string> ids) {
    // Each id is its own write, so one failure does not keep the others from being marked. A play
    // left unmarked is simply offered again.
    for (const auto& id : ids) {
        writeDroppingErrors(
            *this, [&](SQLiteConnection& db) { db.run("UPDATE plays SET synced = 1 WHERE id = ?", {id}); });
    }
}

// Works on the caller's connection, so it can be part of a larger transaction. Plays are stored as
// synced, so they are not sent back to the server.
void LibraryStore::writeServerPlays(SQLiteConnection& db, std::span<const WirePlay> plays) {
    for (const WirePlay& play : plays) {
        db.run(
            "INSERT OR IGNORE INTO plays (id, track_id, played_at, listened_ms, completed, source, synced) "
            "VALUES (?,?,?,?,?,?,1)",
            {play.id, play.trackId, play.playedAt.secondsSince1970, play.listenedMs,
             SQLValue::of(play.completed), play.source});
    }
}

void LibraryStore::mergeServerPlays(std::span<const WirePlay> plays) {
    try {
        transaction([&](SQLiteConnection& db) { writeServerPlays(db, plays); });
    } catch (const SQLiteError&) {
        // Rolled back; the next sync imports them again.
    }
    notifyChanged();
}

std::vector<Track> LibraryStore::recentlyPlayed(std::int64_t limit, bool downloadedOnly) {
    const auto ids = readOr(*this, std::vector<std::string>{}, [&](SQLiteConnection& db) {
        // Asks for twice the limit to make up for tracks the filter drops. With a limit of 20, up
        // to 40 tracks are looked up: if 25 are downloaded, 20 are returned; if only 12 are, the
        // result is 12.
        return db.query("SELECT track_id FROM plays GROUP BY track_id ORDER BY max(played_at) DESC LIMIT ?",
                        {limit * 2}, [](const SQLRow& row) { return row.text(0); });
    });
    auto found = tracks(ids);
    if (downloadedOnly) {
        std::erase_if(found, [](const Track& track) { return !track.isDownloaded(); });
    }
    // A negative limit becomes 0 here; converted directly to an unsigned size it would be huge and
    // cut nothing off.
    const auto wanted = static_cast<std::size_t>(std::max<std::int64_t>(limit, 0));
    if (found.size() > wanted) {
        found.resize(wanted);
    }
    return found;
}

// Plays come newest first, and a track played three times gives three pairs. Plays whose track
// cannot be found are left out, so there may be fewer pairs than the limit.
std::vector<std::pair<PlayRecord, Track>> LibraryStore::history(std::int64_t limit) {
    const auto records = readOr(*this, std::vector<PlayRecord>{}, [&](SQLiteConnection& db) {
        return db.query("SELECT id, track_id, played_at, listened_ms, completed, source FROM plays ORDER BY "
                        "played_at DESC LIMIT ?",
                        {limit}, readPlay);
    });
    std::vector<std::string> ids;
    for (const PlayRecord& record : records) {
        // Each track is looked up once, however often it was played.
        if (std::ranges::find(ids, record.trackID) == ids.end()) {
            ids.push_back(record.trackID);
        }
    }
    std::unordered_map<std::string, Track> byID;
    for (Track& track : tracks(ids)) {
        // Copied before the track is moved, because the map key and the stored track both need the
        // id.
        auto id = track.id;
        byID.emplace(std::move(id), std::move(track));
    }
    std::vector<std::pair<PlayRecord, Track>> pairs;
    for (const PlayRecord& record : records) {
        if (const auto track = byID.find(record.trackID); track != byID.end()) {
            pairs.emplace_back(record, track->second);
        }
    }
    return pairs;
}

std::int64_t LibraryStore::playCount() {
    return readOr(*this, std::int64_t{0}, [](SQLiteConnection& db) {
        return db.scalarInt("SELECT count(*) FROM plays").value_or(0);
    });
}

// Cached text that no longer parses counts as not cached, so the caller sees one kind of miss.
std::optional<Lyrics> LibraryStore::cachedLyrics(std::string_view trackID) {
    const auto text = readOr(*this, std::optional<std::string>{}, [&](SQLiteConnection& db) {
        return db.scalarText("SELECT json FROM lyrics WHERE track_id = ?", {trackID});
    });
    if (!text) {
        return std::nullopt;
    }
    try {
        return Lyrics::fromJson(json::parse(*text));
    } catch (const JsonError&) {
        return std::nullopt;
    }
}

void LibraryStore::cacheLyrics(std::string_view trackID, const Lyrics& lyrics) {
    std::string text;
    try {
        text = lyrics.toJson().dump();
    } catch (const Json::type_error&) {
        return; // a text that is not UTF-8 cannot be stored as JSON
    }
    const Timestamp now = clock_->now();
    writeDroppingErrors(*this, [&](SQLiteConnection& db) {
        db.run("INSERT OR REPLACE INTO lyrics (track_id, json, fetched_at) VALUES (?,?,?)",
               {trackID, text, now.secondsSince1970});
    });
}

// Measurements belong to the asset, not the track. No value means either that none is stored or
// that the read failed.
std::optional<LibraryStore::LoudnessMeasurement> LibraryStore::loudness(std::string_view assetID) {
    return readOr(*this, std::optional<LoudnessMeasurement>{},
                  [&](SQLiteConnection& db) -> std::optional<LoudnessMeasurement> {
                      const auto rows = db.query("SELECT lufs, peak FROM loudness WHERE asset_id = ?",
                                                 {assetID}, [](const SQLRow& row) {
                                                     return LoudnessMeasurement{row.real(0), row.real(1)};
                                                 });
                      if (rows.empty()) {
                          return std::nullopt;
                      }
                      return rows.front();
                  });
}

// Storing a measurement, new or repeated, also takes the asset off the list from
// downloadedAssetsWithoutLoudness.
void LibraryStore::setLoudness(std::string_view assetID, double lufs, double peak) {
    writeDroppingErrors(*this, [&](SQLiteConnection& db) {
        db.run("INSERT OR REPLACE INTO loudness (asset_id, lufs, peak) VALUES (?,?,?)",
               {assetID, lufs, peak});
    });
}

// Finished downloads only, and only those with both an asset id and a path, since the result is
// read as plain text. A file stays on the list until setLoudness stores a value for its asset, so
// one that cannot be measured comes up at every call.
std::vector<LibraryStore::UnmeasuredFile> LibraryStore::downloadedAssetsWithoutLoudness(std::int64_t limit) {
    return readOr(*this, std::vector<UnmeasuredFile>{}, [&](SQLiteConnection& db) {
        return db.query(
            "SELECT d.track_id, d.asset_id, d.rel_path FROM downloads d WHERE d.state = 'done' AND "
            "d.asset_id IS NOT NULL AND d.rel_path IS NOT NULL AND NOT EXISTS (SELECT 1 FROM loudness l "
            "WHERE l.asset_id = d.asset_id) ORDER BY d.rowid LIMIT ?",
            {limit}, [](const SQLRow& row) {
                return UnmeasuredFile{row.text(0), row.text(1), row.text(2)};
            });
    });
}

void LibraryStore::addNotice(std::string_view text) {
    const Timestamp now = clock_->now();
    writeDroppingErrors(*this, [&](SQLiteConnection& db) {
        db.run("INSERT INTO notices (at, text) VALUES (?,?)", {now.secondsSince1970, text});
    });
    notifyChanged();
}

std::vector<std::string> LibraryStore::takeNotices() {
    // Read and delete under one hold of the lock, so a notice added meanwhile is never lost.
    return readOr(*this, std::vector<std::string>{}, [](SQLiteConnection& db) {
        auto texts = db.query("SELECT text FROM notices ORDER BY id", {},
                              [](const SQLRow& row) { return row.text(0); });
        // With nothing to show, the write is skipped. When the deletion fails, the texts already
        // read are still returned.
        if (!texts.empty()) {
            try {
                db.run("DELETE FROM notices");
            } catch (const SQLiteError&) {
                // They will be shown again at the next take.
            }
        }
        return texts;
    });
}

} // namespace lyrelle
