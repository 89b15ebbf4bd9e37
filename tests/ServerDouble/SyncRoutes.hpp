#pragma once

#include "ServerDouble/ServerDouble.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lyrelle::test {

// The library server's synchronisation endpoints, played by a ServerDouble over a live server-side
// state that the test builds and changes:
//
//   GET  library/sync?since=N      the catalogue changes after revision N in revision order, in pages
//                                  of at most pageSize tracks (the artists, albums and tombstones
//                                  between them ride along); "rev" is the last change sent, "more"
//                                  whether changes remain, "counts" the live catalogue's sizes
//   GET  library/sync/me           the playlists and favourites as they are now
//   GET  library/history?limit=N   the newest N plays and how many there are
//   POST library/history           {"events":[…]}: adds the plays it does not hold yet, answers {};
//                                  a body of another shape gets 400
//   PUT, DELETE library/favorites/<kind>/<id>
//                                  marks or unmarks a track or an album, answers {}; unmarking what
//                                  is not marked, another kind or an empty id gets 404
//   POST   library/playlists       {"name","trackIds"}: a new playlist "srv-<n>", answers {"id","updatedAt"}
//   POST   library/playlists/<id>/tracks   {"trackIds"}: appended after the last entry
//   PATCH  library/playlists/<id>  {"name","baseUpdatedAt"?}: renamed
//   PUT    library/playlists/<id>/order    {"entryIds","baseUpdatedAt"?}: the listed entries, in
//                                  that order, are the playlist; the others go
//   DELETE library/playlists/<id>  removed, answers {}
//
// Every change takes the next revision; an item changed again moves to it. Every playlist write (and
// putPlaylist) gives the playlist a new stamp, one millisecond after the last stamp given, and the
// three writes above that carry no "id" answer {"updatedAt"}. A playlist write answers 404
// "not_found" for an unknown playlist, 409 "conflict" when its "baseUpdatedAt" is not the playlist's
// stamp as it is now, and 400 for a body of another shape. Entry ids are "<playlist>-e<n>", n
// counting the playlist's entries ever made. Misbehaviour is scripted: counts that disagree with the
// catalogue, pages that say "more" without moving on, a failing page, a failing history route, and
// requests held until the test lets them go; any other failure is a route the test replaces through
// ServerDouble::on.
//
// Threading: any member from any thread while requests are served. Destroy the routes before the
// double: the destructor lets every held request go.
class SyncRoutes {
public:
    static constexpr std::string_view syncPath = "/api/v1/library/sync";
    static constexpr std::string_view snapshotPath = "/api/v1/library/sync/me";
    static constexpr std::string_view historyPath = "/api/v1/library/history";
    static constexpr std::string_view favoritesPath = "/api/v1/library/favorites";
    static constexpr std::string_view playlistsPath = "/api/v1/library/playlists";

    struct Counts {
        std::int64_t artists = 0;
        std::int64_t albums = 0;
        std::int64_t tracks = 0;
    };

    explicit SyncRoutes(ServerDouble& server);
    ~SyncRoutes();
    SyncRoutes(const SyncRoutes&) = delete;
    SyncRoutes& operator=(const SyncRoutes&) = delete;

    // ---- Catalogue ----
    // With a file whose asset id is "asset-" + id.
    void putTrack(const std::string& id, const std::string& title, const std::string& albumID,
                  const std::string& artistID);
    // The track's file becomes one of this digest and size, so that a real file can be served for it.
    void setFile(const std::string& trackID, const std::string& sha256, std::size_t sizeBytes);
    // The track moves to that disc under that number.
    void setDisc(const std::string& trackID, std::int64_t discNo, std::int64_t trackNo);
    // The item goes, and a tombstone of `kind` ("artist", "album" or "track") takes its place.
    void remove(const std::string& kind, const std::string& id);
    // Albums "al0"… (album i by artist "ar<i % artists>", its artwork id "art-al<i>") and tracks "t0"… shared
    // out among them in runs (track i on album i × albums / tracks, so tracks need an album), with titles
    // varied like a real library's. Each artist comes just before its first album and each album just before
    // its tracks, as the server's revisions would have them; artists without an album come last.
    void addCatalogue(int artists, int albums, int tracks);

    // Tracks per page; 1,000 to begin with.
    void setPageSize(std::size_t tracks);
    // Pages carry these counts in place of the true ones; none gives the true ones again.
    void reportCounts(std::optional<Counts> counts);
    // Every page answers "more" at the very revision asked for, with nothing in it.
    void stallRevision(bool stalled);
    // The n-th page asked for from now on (1: the next) answers `status` with an error envelope.
    void failPage(std::size_t n, int status);

    // ---- User data ----
    // `kind` is "track" or "album".
    void favorite(const std::string& kind, const std::string& id);
    // The playlist's whole state, as another device would write it: its entries are new.
    void putPlaylist(const std::string& id, const std::string& name,
                     const std::vector<std::string>& trackIDs);

    // As another device deleting it.
    void removePlaylist(const std::string& id);

    // A server playlist as it is now.
    struct Playlist {
        std::string name;
        std::string updatedAt;
        std::vector<std::string> trackIDs; // in position order
        std::vector<std::string> entryIDs; // likewise

        bool operator==(const Playlist&) const = default;
    };
    std::map<std::string, Playlist> playlists() const;
    // The marked ids of `kind`, in the order they were marked.
    std::vector<std::string> favorites(const std::string& kind) const;

    // ---- History ----
    // `playedAt` in ISO 8601.
    void addPlay(const std::string& id, const std::string& trackID, const std::string& playedAt);
    // The ids of every play held, in the order they came.
    std::vector<std::string> playIDs() const;
    // The route of `method` ("GET" or "POST") answers `status` with an error envelope; none heals it.
    void failHistory(const std::string& method, std::optional<int> status);

    // ---- Pacing ----
    // From now on, requests to `path` (one of the paths above) wait until released.
    void hold(std::string_view path);
    // Lets every waiting request go and holds nothing more.
    void release();
    // Waits until `count` requests are held at once; false when `limit` passed first.
    bool waitUntilHeld(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(20)) const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace lyrelle::test
