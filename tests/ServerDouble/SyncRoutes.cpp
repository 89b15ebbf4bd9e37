/*
 * Plays the library server's catalogue sync, user data and listening history from memory. One
 * responder serves all its routes: it locks the shared state, waits if the path is held, then
 * dispatches on path and method. The methods a test calls change the same state under the same
 * mutex, so a request sees such a change whole or not at all. The catalogue is a log of changes
 * keyed by revision, from which sync pages are cut; favourites, playlists and plays are separate
 * stores outside that log. Destroying the object lets held requests go, while the responder keeps
 * the state alive.
 */
#include "ServerDouble/SyncRoutes.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>

namespace lyrelle::test {
namespace {

using Json = nlohmann::json;

// The server's clock: every date it writes is this many seconds after 2024-05-01T10:00:00Z.
constexpr std::int64_t serverEpoch = 1714557600;

// Offset 1500 gives "2024-05-01T10:00:01.500Z". The offset must not be negative, as the remainder
// would then print with a sign.
std::string isoAtMillisecond(std::int64_t offset) {
    const std::time_t seconds = serverEpoch + offset / 1000;
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
    std::snprintf(text + length, sizeof text - length, ".%03dZ", static_cast<int>(offset % 1000));
    return text;
}

std::string isoAt(std::int64_t offset) {
    return isoAtMillisecond(offset * 1000);
}

// The value of `name` in a query such as "since=12&x=1"; none when absent or not a number.
std::optional<std::int64_t> queryNumber(std::string_view query, std::string_view name) {
    // A missing '&' clamps `end` to the query's size, so the next `start` lies past it and the
    // loop ends. In "x=1&since=12" the second pair starts at 4 and yields 12.
    for (std::size_t start = 0; start <= query.size();) {
        const std::size_t end = std::min(query.find('&', start), query.size());
        const std::string_view pair = query.substr(start, end - start);
        // Requiring '=' right after the name keeps "sinceLast=3" from matching "since". The first
        // pair with the name decides, even when its value is no number.
        if (pair.size() > name.size() && pair.starts_with(name) && pair[name.size()] == '=') {
            std::int64_t value = 0;
            const auto digits = pair.substr(name.size() + 1);
            const auto [last, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
            if (error == std::errc() && last == digits.data() + digits.size()) {
                return value;
            }
            return std::nullopt;
        }
        start = end + 1;
    }
    return std::nullopt;
}

Answer failure(int status) {
    return Answer::envelope(status, "failure", "Échec voulu par le test");
}

Answer badRequest() {
    return Answer::envelope(400, "bad_request", "Corps invalide");
}

Answer notFound() {
    return Answer::envelope(404, "not_found", "Introuvable");
}

// `contains` comes first because reading a missing key of a const object is undefined; it is also
// false for a body that is not an object. An empty array passes.
bool isTextList(const Json& body, const char* key) {
    return body.contains(key) && body[key].is_array() &&
           std::all_of(body[key].begin(), body[key].end(), [](const Json& item) { return item.is_string(); });
}

// 64 hexadecimal digits that differ from one number to the next.
std::string digest(std::uint64_t number) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    // The same number gives the same text on each run. The added 1 gives number 0 a nonzero state;
    // from zero, the shifts below would stay at zero and yield only "0" digits.
    std::uint64_t state = number * 0x9E3779B97F4A7C15ull + 1;
    while (text.size() < 64) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        text += hex[state & 15];
    }
    return text;
}

constexpr std::array<std::string_view, 12> words{"Lumière", "océan", "Été",    "nuit",  "Rêve",    "forêt",
                                                 "Cœur",    "vent",  "Étoile", "pluie", "Mémoire", "îles"};

// Number 20 picks words 8 and 5, "Étoile forêt". The pairs repeat after 84 numbers, so the text
// alone identifies nothing; album and track titles append their number.
std::string wordsFor(std::size_t number) {
    return std::string(words[number % words.size()]) + " " +
           std::string(words[(number / 7 + 3) % words.size()]);
}

// "<prefix><number>", built by appending (prepending to a temporary trips a false warning of GCC 12).
std::string numbered(std::string_view prefix, std::int64_t number) {
    std::string id(prefix);
    id += std::to_string(number);
    return id;
}

// Each key is looked for before it is read, as the event is const. Only types are checked: extra
// keys pass, and so does any text as `playedAt`.
bool isEvent(const Json& event) {
    return event.is_object() && event.contains("id") && event["id"].is_string() &&
           event.contains("trackId") && event["trackId"].is_string() && event.contains("playedAt") &&
           event["playedAt"].is_string() && event.contains("listenedMs") &&
           event["listenedMs"].is_number_integer() && event.contains("completed") &&
           event["completed"].is_boolean() && event.contains("source") && event["source"].is_string();
}

// The items are finished JSON texts and are inserted unescaped. A length above 1 means an item
// already follows the bracket; no items give "[]".
std::string joined(const std::vector<const std::string*>& items) {
    std::string text = "[";
    for (const std::string* item : items) {
        if (text.size() > 1) {
            text += ',';
        }
        text += *item;
    }
    return text + "]";
}

} // namespace

struct SyncRoutes::State {
    // One catalogue change: an item as it is now, or a tombstone.
    struct Change {
        std::string kind; // "artist", "album", "track", or "deleted"
        // Serialised once by `put` or `remove` and sent as it stands in the pages; its "rev"
        // equals the key it is stored under.
        std::string json;
    };

    mutable std::mutex mutex;
    // Serves both sides of a hold: requests waiting to be let go and tests waiting for `held` to
    // rise. Their conditions differ, so wake-ups go to all waiters.
    mutable std::condition_variable changed;

    // The last revision given. Each put or removal takes the next one, so a revision is not
    // reused.
    std::int64_t revision = 0;
    // A live item has exactly one entry, at the revision `live` names for it. Tombstones stay,
    // even when the item is put again later under a higher revision.
    std::map<std::int64_t, Change> changes;
    // The revision of each live item, by kind and id.
    std::map<std::pair<std::string, std::string>, std::int64_t> live;
    Counts liveCounts;
    // Limits the tracks of a page only; artists, albums and tombstones come on top.
    std::size_t pageSize = 1000;
    std::optional<Counts> reportedCounts;
    bool stalled = false;
    // Counts every sync request that gets past a hold, failed ones included, and is not reset; the
    // keys of `failingPages` are numbers of this count.
    std::size_t pagesAsked = 0;
    // Page request number → status.
    std::map<std::size_t, int> failingPages;

    struct StoredPlaylist {
        std::string name;
        std::string createdAt;
        std::string updatedAt;
        // Entry id and track id, in position order.
        std::vector<std::pair<std::string, std::string>> entries;
        // Keeps rising when entries are dropped or replaced, so an entry id does not come back to
        // name another track while the playlist exists.
        std::int64_t entriesMade = 0;
    };

    // Milliseconds after the server's epoch of the last user-data stamp given.
    std::int64_t userClock = 0;
    std::vector<Json> favoriteTracks;
    std::vector<Json> favoriteAlbums;
    std::map<std::string, StoredPlaylist> playlists;
    // Not lowered by a deletion, so the id of a deleted playlist is not handed out again.
    std::int64_t playlistsMade = 0;

    // In order of arrival, which need not be the order of `playedAt`.
    std::vector<Json> plays;
    // The ids of `plays`; both ways of adding a play insert here first, and a refused insertion
    // marks a duplicate.
    std::set<std::string> playIDs;
    // HTTP method to status; an entry applies to each history request of that method until it is
    // erased.
    std::map<std::string, int> historyFailures;

    std::set<std::string, std::less<>> heldPaths;
    std::size_t held = 0;
    bool closing = false;

    // Kinds other than "artist" and "album" count as tracks.
    std::int64_t& countOf(const std::string& kind) {
        return kind == "artist"  ? liveCounts.artists
               : kind == "album" ? liveCounts.albums
                                 : liveCounts.tracks;
    }

    // Under the lock.
    void put(const std::string& kind, const std::string& id, Json item) {
        const auto key = std::make_pair(kind, id);
        // The item moves to the new revision instead of appearing twice: a track at 5 that is put
        // again at 9 loses entry 5. A client synced to 5 gets it at 9, and one starting from 0
        // sees it once. The old entry must go before `live` is overwritten, since that holds the
        // only link to it.
        if (const auto known = live.find(key); known != live.end()) {
            changes.erase(known->second);
        } else {
            ++countOf(kind);
        }
        item["rev"] = ++revision;
        live[key] = revision;
        changes[revision] = Change{kind, item.dump()};
    }

    // Under the lock.
    void remove(const std::string& kind, const std::string& id) {
        // An item that is not live still gets a tombstone below, but leaves the counts alone.
        if (const auto known = live.find({kind, id}); known != live.end()) {
            changes.erase(known->second);
            live.erase(known);
            --countOf(kind);
        }
        ++revision;
        changes[revision] = Change{"deleted", Json{{"kind", kind}, {"id", id}, {"rev", revision}}.dump()};
    }

    // `number` varies the fields repeatably: 100 gives track 5, 153000 ms, year 2000 and 20100000
    // bytes. `createdAt` uses `revision + 1`, the revision `put` is about to assign, so putting a
    // track again this way also moves its creation date.
    void putTrack(const std::string& id, const std::string& title, const std::string& albumID,
                  const std::string& artistID, std::size_t number) {
        put("track", id,
            Json{{"id", id},
                 {"title", title},
                 {"trackNo", number % 12 + 1},
                 {"discNo", 1},
                 {"durationMs", 150000 + number % 97 * 1000},
                 {"year", 1990 + number % 30},
                 {"codec", "flac"},
                 {"container", "flac"},
                 {"sampleRate", 44100},
                 {"bitDepth", 16},
                 {"channels", 2},
                 {"bitrate", 900000},
                 {"webPlayable", "yes"},
                 {"compatState", "none"},
                 {"artistId", artistID},
                 {"albumId", albumID},
                 {"genre", "Chanson"},
                 {"lyricsState", "none"},
                 {"createdAt", isoAt(revision + 1)},
                 {"file",
                  {{"assetId", "asset-" + id},
                   {"sha256", digest(number)},
                   {"sizeBytes", 20000000 + number % 1000 * 1000},
                   {"mime", "audio/flac"}}}});
    }

    // The year follows the current revision, so putting the same album again may change it.
    void putAlbum(const std::string& id, const std::string& title, const std::string& artistID) {
        put("album", id,
            Json{{"id", id},
                 {"title", title},
                 {"year", 2000 + revision % 25},
                 {"artworkId", "art-" + id},
                 {"artistId", artistID},
                 {"genre", "Chanson"},
                 {"createdAt", isoAt(revision + 1)}});
    }

    // The pointers gathered here lead into `changes`, so the caller must hold the lock until the
    // text is built.
    std::string page(std::int64_t since) const {
        std::vector<const std::string*> artists;
        std::vector<const std::string*> albums;
        std::vector<const std::string*> tracks;
        std::vector<const std::string*> deleted;
        std::int64_t rev = since;
        // Stays true when stalled: the answer then carries no items, repeats `since` as its `rev`
        // and still promises more, so a client makes no progress.
        bool more = true;
        if (!stalled) {
            auto change = changes.upper_bound(since);
            // Stops right after the track that fills the page. With a page size of 2 and the log
            // artist 1, album 2, tracks 3, 4 and 5, since 0 sends revisions 1 to 4 with more true;
            // since 4 sends track 5 with more false.
            for (; change != changes.end() && tracks.size() < pageSize; ++change) {
                const auto& [kind, json] = change->second;
                (kind == "artist"  ? artists
                 : kind == "album" ? albums
                 : kind == "track" ? tracks
                                   : deleted)
                    .push_back(&json);
                rev = change->first;
            }
            more = change != changes.end();
            if (!more) {
                // Makes a difference when `since` lies beyond the log: since 50 at revision 9 is
                // answered with rev 9.
                rev = revision;
            }
        }
        // Totals of the whole catalogue, not of this page.
        const Counts counts = reportedCounts.value_or(liveCounts);
        return R"({"since":)" + std::to_string(since) + R"(,"rev":)" + std::to_string(rev) + R"(,"more":)" +
               (more ? "true" : "false") + R"(,"artists":)" + joined(artists) + R"(,"albums":)" +
               joined(albums) + R"(,"tracks":)" + joined(tracks) + R"(,"deleted":)" + joined(deleted) +
               R"(,"counts":{"artists":)" + std::to_string(counts.artists) + R"(,"albums":)" +
               std::to_string(counts.albums) + R"(,"tracks":)" + std::to_string(counts.tracks) + "}}";
    }

    // Advances the clock by a millisecond per call, so no two stamps are equal. Playlist writes
    // rely on that to notice a change. Needs the lock.
    std::string stamp() { return isoAtMillisecond(++userClock); }

    // Entries are named "<id>-e0", "<id>-e1" and so on, which lets the same track appear twice as
    // separate entries. The list must hold only texts, since `get` throws on anything else.
    static void append(const std::string& id, StoredPlaylist& playlist, const Json& trackIDs) {
        for (const Json& trackID : trackIDs) {
            playlist.entries.emplace_back(numbered(id + "-e", playlist.entriesMade++),
                                          trackID.get<std::string>());
        }
    }

    // The listed entries, each known and listed once, become the playlist; false leaves it as it was.
    static bool reorder(StoredPlaylist& playlist, const Json& entryIDs) {
        // Built aside so that an unknown or repeated id leaves the playlist untouched. Entries not
        // listed are dropped: with e0, e1 and e2, the list [e2, e0] removes e1, and an empty list
        // empties the playlist.
        std::vector<std::pair<std::string, std::string>> kept;
        for (const Json& entryID : entryIDs) {
            const auto known = std::find_if(playlist.entries.begin(), playlist.entries.end(),
                                            [&](const auto& entry) { return entry.first == entryID; });
            const auto taken = std::find_if(kept.begin(), kept.end(),
                                            [&](const auto& entry) { return entry.first == entryID; });
            if (known == playlist.entries.end() || taken != kept.end()) {
                return false;
            }
            kept.push_back(*known);
        }
        playlist.entries = std::move(kept);
        return true;
    }

    static Json playlistJson(const std::string& id, const StoredPlaylist& playlist) {
        Json entries = Json::array();
        for (std::size_t position = 0; position < playlist.entries.size(); ++position) {
            // The position is the entry's index at this moment; it is not stored.
            entries.push_back(Json{{"entryId", playlist.entries[position].first},
                                   {"trackId", playlist.entries[position].second},
                                   {"position", position}});
        }
        return Json{{"id", id},
                    {"name", playlist.name},
                    {"createdAt", playlist.createdAt},
                    {"updatedAt", playlist.updatedAt},
                    {"entries", std::move(entries)}};
    }

    // "/<kind>/<id>" after the favourites' path.
    Answer writeFavorite(const RecordedRequest& request) {
        const std::string_view rest = std::string_view(request.path).substr(favoritesPath.size());
        // Searching from 1 skips the leading slash: in "/track/t1" the split is at 6, giving kind
        // "track" and id "t1".
        const auto split = rest.find('/', 1);
        if (!rest.starts_with('/') || split == std::string_view::npos) {
            return notFound();
        }
        const std::string_view kind = rest.substr(1, split - 1);
        const std::string id(rest.substr(split + 1));
        if ((kind != "track" && kind != "album") || id.empty() || id.find('/') != std::string::npos) {
            return notFound();
        }
        auto& marked = kind == "album" ? favoriteAlbums : favoriteTracks;
        const auto found = std::find_if(marked.begin(), marked.end(),
                                        [&](const Json& favorite) { return favorite["id"] == id; });
        if (request.method == "PUT") {
            // Marking a favourite again succeeds but keeps its first date and its place in the
            // list.
            if (found == marked.end()) {
                marked.push_back(Json{{"id", id}, {"createdAt", stamp()}});
            }
        } else if (found == marked.end()) {
            return notFound();
        } else {
            marked.erase(found);
        }
        return Answer::json(200, "{}");
    }

    // "", "/<id>" or "/<id>/<action>" after the playlists' path.
    Answer writePlaylist(const RecordedRequest& request) {
        // Parsing without exceptions turns malformed text into a discarded value, which fails the
        // `is_object` tests below and so becomes a 400. A deletion does not look at the body.
        const Json body = Json::parse(request.body, nullptr, false);
        const std::string_view rest = std::string_view(request.path).substr(playlistsPath.size());
        // Only POST is registered for the bare path, so this is a creation and the method needs no
        // test.
        if (rest.empty()) {
            if (!body.is_object() || !body.contains("name") || !body["name"].is_string() ||
                !isTextList(body, "trackIds")) {
                return badRequest();
            }
            const std::string id = numbered("srv-", ++playlistsMade);
            StoredPlaylist& playlist = playlists[id];
            playlist.name = body["name"].get<std::string>();
            playlist.createdAt = playlist.updatedAt = stamp();
            append(id, playlist, body["trackIds"]);
            return Answer::json(200, Json{{"id", id}, {"updatedAt", playlist.updatedAt}}.dump());
        }
        const auto slash = rest.find('/', 1);
        // For "/srv-1/tracks" the slash is at 6, giving id "srv-1" and action "tracks"; without a
        // second slash the id runs to the end and the action is empty.
        const std::string id(rest.substr(1, slash == std::string_view::npos ? slash : slash - 1));
        const std::string_view action = slash == std::string_view::npos ? "" : rest.substr(slash + 1);
        const auto found = playlists.find(id);
        if (!rest.starts_with('/') || found == playlists.end()) {
            return notFound();
        }
        StoredPlaylist& playlist = found->second;
        if (request.method == "DELETE" && action.empty()) {
            // `playlist` and `found` dangle after the erase, so this branch has to return.
            playlists.erase(found);
            return Answer::json(200, "{}");
        }
        if (!body.is_object() || (body.contains("baseUpdatedAt") && !body["baseUpdatedAt"].is_string())) {
            return badRequest();
        }
        // A client that names the version it started from is refused once the playlist has moved
        // on, before anything is changed. Without `baseUpdatedAt` the write goes through
        // unconditionally.
        if (body.contains("baseUpdatedAt") && body["baseUpdatedAt"] != playlist.updatedAt) {
            return Answer::envelope(409, "conflict", "La liste a changé entre-temps");
        }
        if (request.method == "PATCH" && action.empty() && body.contains("name") &&
            body["name"].is_string()) {
            playlist.name = body["name"].get<std::string>();
        } else if (request.method == "POST" && action == "tracks" && isTextList(body, "trackIds")) {
            append(id, playlist, body["trackIds"]);
        } else if (request.method == "PUT" && action == "order" && isTextList(body, "entryIds")) {
            if (!reorder(playlist, body["entryIds"])) {
                return badRequest();
            }
        } else {
            return badRequest();
        }
        // Refused writes have returned by now, so the stamp moves only for accepted ones. The
        // client needs the new stamp as the base of its next write.
        playlist.updatedAt = stamp();
        return Answer::json(200, Json{{"updatedAt", playlist.updatedAt}}.dump());
    }

    Json snapshot() const {
        Json lists = Json::array();
        for (const auto& [id, playlist] : playlists) {
            lists.push_back(playlistJson(id, playlist));
        }
        return Json{{"playlists", std::move(lists)},
                    {"favoriteTracks", favoriteTracks},
                    {"favoriteAlbums", favoriteAlbums}};
    }

    Json history(std::int64_t limit) const {
        // Sorts a copy, because `plays` must keep its order of arrival for `playIDs`.
        std::vector<Json> newest = plays;
        // Compares the dates as text, which is chronological only while they share one format and
        // time zone. Equal dates keep their order of arrival.
        std::stable_sort(newest.begin(), newest.end(), [](const Json& a, const Json& b) {
            return a["playedAt"].get<std::string>() > b["playedAt"].get<std::string>();
        });
        // A negative limit becomes 0. With 5 plays, limit 2 returns the 2 newest while "total"
        // still says 5.
        newest.resize(std::min(newest.size(), static_cast<std::size_t>(std::max<std::int64_t>(limit, 0))));
        return Json{{"items", std::move(newest)}, {"total", plays.size()}};
    }

    Answer receive(const std::string& body) {
        const Json received = Json::parse(body, nullptr, false);
        // The whole batch is checked before any event is stored, so one malformed event rejects
        // them all.
        if (!received.is_object() || !received.contains("events") || !received["events"].is_array() ||
            !std::all_of(received["events"].begin(), received["events"].end(), isEvent)) {
            return Answer::envelope(400, "bad_request", "Corps invalide");
        }
        for (const Json& event : received["events"]) {
            // A known id is skipped without an error, so a client may send a batch again and still
            // get 200; the first version of the play stays.
            if (playIDs.insert(event["id"].get<std::string>()).second) {
                plays.push_back(event);
            }
        }
        return Answer::json(200, "{}");
    }

    // Waits, under the lock, while requests to `path` are held.
    void waitIfHeld(std::unique_lock<std::mutex>& lock, const std::string& path) {
        // Compares the whole path, so holding a collection does not hold the paths below it.
        if (!heldPaths.contains(path)) {
            return;
        }
        ++held;
        changed.notify_all();
        // The wait gives up the mutex, so other requests and the test go on meanwhile. Stopping
        // the double does not wake it; `release` or the destructor does, so one of them must come
        // before the double stops.
        changed.wait(lock, [&] { return closing || !heldPaths.contains(path); });
        --held;
    }

    Answer respond(const RecordedRequest& request) {
        std::unique_lock lock(mutex);
        // Comes before the dispatch, so a held request is counted and answered from the state as
        // it is once let go, not as it was on arrival.
        waitIfHeld(lock, request.path);
        if (request.path == syncPath) {
            // Incremented before the lookup, so the first request is number 1.
            if (const auto failing = failingPages.find(++pagesAsked); failing != failingPages.end()) {
                return failure(failing->second);
            }
            // A missing or malformed `since` counts as 0, which starts from the beginning of the
            // catalogue.
            return Answer::json(200, page(queryNumber(request.query, "since").value_or(0)));
        }
        if (request.path == snapshotPath) {
            return Answer::json(200, snapshot().dump());
        }
        if (request.path.starts_with(favoritesPath)) {
            return writeFavorite(request);
        }
        if (request.path.starts_with(playlistsPath)) {
            return writePlaylist(request);
        }
        // The other registered paths have returned by now, so this is a history request. Failing
        // before `receive` means a failed POST stores no plays.
        if (const auto failing = historyFailures.find(request.method); failing != historyFailures.end()) {
            return failure(failing->second);
        }
        if (request.method == "POST") {
            return receive(request.body);
        }
        return Answer::json(200, history(queryNumber(request.query, "limit").value_or(50)).dump());
    }
};

SyncRoutes::SyncRoutes(ServerDouble& server) : state_(std::make_shared<State>()) {
    const auto respond = [state = state_](const RecordedRequest& request) { return state->respond(request); };
    server.on("GET", std::string(syncPath), respond);
    server.on("GET", std::string(snapshotPath), respond);
    server.on("GET", std::string(historyPath), respond);
    server.on("POST", std::string(historyPath), respond);
    const std::string favorites = std::string(favoritesPath) + "/*";
    server.on("PUT", favorites, respond);
    server.on("DELETE", favorites, respond);
    const std::string playlist = std::string(playlistsPath) + "/*";
    server.on("POST", std::string(playlistsPath), respond);
    for (const char* method : {"POST", "PATCH", "PUT", "DELETE"}) {
        server.on(method, playlist, respond);
    }
}

SyncRoutes::~SyncRoutes() {
    {
        const std::lock_guard lock(state_->mutex);
        // Set under the lock so that a request cannot check the condition, miss the wake-up and
        // then sleep on. It stays set: requests arriving later pass a held path without waiting.
        state_->closing = true;
    }
    state_->changed.notify_all();
}

void SyncRoutes::putTrack(const std::string& id, const std::string& title, const std::string& albumID,
                          const std::string& artistID) {
    const std::lock_guard lock(state_->mutex);
    // The current revision serves as the number, so putting the same id again also gives it
    // another digest, duration and size.
    state_->putTrack(id, title, albumID, artistID, static_cast<std::size_t>(state_->revision));
}

void SyncRoutes::setFile(const std::string& trackID, const std::string& sha256, std::size_t sizeBytes) {
    const std::lock_guard lock(state_->mutex);
    // Finds the track's current text through its revision; `at` throws std::out_of_range for a
    // track that is not live. The result goes straight to `put`, which keeps the other fields,
    // `createdAt` included, and assigns a new revision.
    Json track = Json::parse(state_->changes.at(state_->live.at({"track", trackID})).json);
    track["file"]["sha256"] = sha256;
    track["file"]["sizeBytes"] = sizeBytes;
    state_->put("track", trackID, std::move(track));
}

void SyncRoutes::setDisc(const std::string& trackID, std::int64_t discNo, std::int64_t trackNo) {
    const std::lock_guard lock(state_->mutex);
    // Same route as in `setFile`: a track that is not live throws, and the edited one reappears at
    // a new revision.
    Json track = Json::parse(state_->changes.at(state_->live.at({"track", trackID})).json);
    track["discNo"] = discNo;
    track["trackNo"] = trackNo;
    state_->put("track", trackID, std::move(track));
}

void SyncRoutes::remove(const std::string& kind, const std::string& id) {
    const std::lock_guard lock(state_->mutex);
    state_->remove(kind, id);
}

// Ids start at 0 in each call, so a second call puts the same items again under new revisions
// instead of adding to them.
void SyncRoutes::addCatalogue(int artists, int albums, int tracks) {
    const std::lock_guard lock(state_->mutex);
    std::vector<bool> artistAdded(static_cast<std::size_t>(std::max(artists, 0)));
    const auto addArtist = [&](int artist) {
        artistAdded[static_cast<std::size_t>(artist)] = true;
        state_->put("artist", numbered("ar", artist),
                    Json{{"id", numbered("ar", artist)},
                         {"name", "Les " + wordsFor(static_cast<std::size_t>(artist) * 5)}});
    };
    std::int64_t track = 0;
    for (int album = 0; album < albums; ++album) {
        // Albums go round the artists in turn. With no artists the divisor is 1 and the albums
        // name "ar0", which is not added.
        const int artist = album % std::max(artists, 1);
        // An artist is put just before its first album, so its revision is lower and a client
        // paging from 0 does not meet the album first.
        if (artist < artists && !artistAdded[static_cast<std::size_t>(artist)]) {
            addArtist(artist);
        }
        state_->putAlbum(numbered("al", album),
                         wordsFor(static_cast<std::size_t>(album) * 3) + " " + std::to_string(album),
                         numbered("ar", artist));
        // Spreads the tracks evenly in a single pass: 10 tracks over 3 albums give 0 to 3, 4 to 6
        // and 7 to 9. `track < tracks` comes first, which also avoids dividing by zero tracks.
        for (; track < tracks && track * albums / tracks == album; ++track) {
            const auto number = static_cast<std::size_t>(track);
            state_->putTrack(numbered("t", track), wordsFor(number) + " n° " + std::to_string(track),
                             numbered("al", album), numbered("ar", artist), number);
        }
    }
    // Artists that received no album, as when there are more artists than albums, come last.
    for (int artist = 0; artist < artists; ++artist) {
        if (!artistAdded[static_cast<std::size_t>(artist)]) {
            addArtist(artist);
        }
    }
}

void SyncRoutes::setPageSize(std::size_t tracks) {
    const std::lock_guard lock(state_->mutex);
    // At least 1: with 0 a page would take no change yet announce more, and a client would ask
    // forever.
    state_->pageSize = std::max<std::size_t>(tracks, 1);
}

void SyncRoutes::reportCounts(std::optional<Counts> counts) {
    const std::lock_guard lock(state_->mutex);
    // Changes only what the pages report; an empty value returns to the real counts.
    state_->reportedCounts = counts;
}

void SyncRoutes::stallRevision(bool stalled) {
    const std::lock_guard lock(state_->mutex);
    state_->stalled = stalled;
}

void SyncRoutes::failPage(std::size_t n, int status) {
    const std::lock_guard lock(state_->mutex);
    // `n` counts from now, 1 being the next request: after 4 requests, 2 makes number 6 fail. A
    // retry has a higher number and is answered normally.
    state_->failingPages[state_->pagesAsked + n] = status;
}

void SyncRoutes::favorite(const std::string& kind, const std::string& id) {
    const std::lock_guard lock(state_->mutex);
    Json favorite{{"id", id}, {"createdAt", state_->stamp()}};
    (kind == "album" ? state_->favoriteAlbums : state_->favoriteTracks).push_back(std::move(favorite));
}

void SyncRoutes::putPlaylist(const std::string& id, const std::string& name,
                             const std::vector<std::string>& trackIDs) {
    const std::lock_guard lock(state_->mutex);
    auto& playlist = state_->playlists[id];
    playlist.name = name;
    // Replacing a playlist renews its stamp, so a client still basing a write on the former one
    // gets a 409. The creation date survives, and the new entries receive fresh ids.
    playlist.updatedAt = state_->stamp();
    if (playlist.createdAt.empty()) {
        playlist.createdAt = playlist.updatedAt;
    }
    playlist.entries.clear();
    State::append(id, playlist, Json(trackIDs));
}

void SyncRoutes::removePlaylist(const std::string& id) {
    const std::lock_guard lock(state_->mutex);
    state_->playlists.erase(id);
}

std::map<std::string, SyncRoutes::Playlist> SyncRoutes::playlists() const {
    const std::lock_guard lock(state_->mutex);
    std::map<std::string, Playlist> playlists;
    for (const auto& [id, stored] : state_->playlists) {
        Playlist& playlist = playlists[id];
        playlist.name = stored.name;
        playlist.updatedAt = stored.updatedAt;
        for (const auto& [entryID, trackID] : stored.entries) {
            // The two lists run in parallel: the same index in both is the same entry.
            playlist.entryIDs.push_back(entryID);
            playlist.trackIDs.push_back(trackID);
        }
    }
    return playlists;
}

std::vector<std::string> SyncRoutes::favorites(const std::string& kind) const {
    const std::lock_guard lock(state_->mutex);
    std::vector<std::string> ids;
    for (const Json& favorite : kind == "album" ? state_->favoriteAlbums : state_->favoriteTracks) {
        ids.push_back(favorite["id"].get<std::string>());
    }
    return ids;
}

void SyncRoutes::addPlay(const std::string& id, const std::string& trackID, const std::string& playedAt) {
    const std::lock_guard lock(state_->mutex);
    // Shares the id set with `receive`, so a client that later posts a play with this id does not
    // add it twice.
    if (state_->playIDs.insert(id).second) {
        state_->plays.push_back(Json{{"id", id},
                                     {"trackId", trackID},
                                     {"playedAt", playedAt},
                                     {"listenedMs", 180000},
                                     {"completed", true},
                                     {"source", "stream"}});
    }
}

std::vector<std::string> SyncRoutes::playIDs() const {
    const std::lock_guard lock(state_->mutex);
    std::vector<std::string> ids;
    for (const Json& play : state_->plays) {
        ids.push_back(play["id"].get<std::string>());
    }
    return ids;
}

// Lasts until it is called with an empty status, unlike `failPage`, which hits a single request.
void SyncRoutes::failHistory(const std::string& method, std::optional<int> status) {
    const std::lock_guard lock(state_->mutex);
    if (status) {
        state_->historyFailures[method] = *status;
    } else {
        state_->historyFailures.erase(method);
    }
}

void SyncRoutes::hold(std::string_view path) {
    const std::lock_guard lock(state_->mutex);
    // Affects requests that arrive from now on; holding a path twice is the same as once, as one
    // `release` clears it.
    state_->heldPaths.emplace(path);
}

void SyncRoutes::release() {
    {
        const std::lock_guard lock(state_->mutex);
        // Lets go of all held paths together. A request that wakes checks its path again, so one
        // held anew before then keeps it waiting.
        state_->heldPaths.clear();
    }
    state_->changed.notify_all();
}

bool SyncRoutes::waitUntilHeld(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(state_->mutex);
    // Adds up the requests waiting on all held paths; false when `limit` passes first.
    return state_->changed.wait_for(lock, limit, [&] { return state_->held >= count; });
}

} // namespace lyrelle::test
