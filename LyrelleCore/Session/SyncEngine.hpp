#pragma once

// Threading contract
// - One SyncEngine per library session. Every member may be called from any thread.
// - Passes run one at a time on the engine's own thread ("lyrelle.sync"). `sync` never blocks: it
//   hands back the running pass's shared result, or starts a pass and hands back its result.
// - One mutex guards the running pass, lastSync and lastError; it is held only to read or replace
//   them, never across a request, a store call or a wait.
// - The pass calls the store, the API client and the download manager on its own thread; every
//   multi-statement write goes through the store's transaction entry point.
// - The artwork prefetch that a pass starts runs on a second thread of the engine, which the pass
//   does not wait for; it holds the artwork store only weakly.
// - The cancel token given at construction (the session's) ends the running pass between its steps
//   and inside its requests, with CancelledError, and stops the prefetch between its batches; every
//   later pass fails at once. Destroying the engine does the same, then waits for both threads: at
//   most for the prefetch's batch of requests in flight.

#include "Base/Clock.hpp"
#include "Base/SerialQueue.hpp"
#include "Base/WorkerPool.hpp"
#include "Library/PendingOp.hpp"
#include "Server/WireCounts.hpp"
#include "Server/WireUserSnapshot.hpp"
#include "Session/SyncReport.hpp"

#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>

namespace lyrelle {

class APIClient;
class ArtworkStore;
class DownloadManager;
class LibraryStore;

// Keeps the account's local database in step with the server: one pass pushes the queued local
// changes, pulls the catalogue changes (or the whole catalogue), replaces the user's playlists and
// favourites from the server when no local change waits, exchanges play history, queues downloads
// for pinned tracks and starts an artwork prefetch.
class SyncEngine {
public:
    // Seconds after the last full pull beyond which a pass pulls in full again.
    static constexpr double fullPullInterval = 86400;
    // Play records sent per pass, oldest first; the rest wait for the next pass.
    static constexpr std::int64_t playsPerPass = 400;
    // Plays read back from the server's history per pass.
    static constexpr std::int64_t historyLimit = 200;
    static constexpr int prefetchSize = 320;
    // Track ids per request when a playlist's tracks go to the server.
    static constexpr std::size_t idsPerRequest = 500;
    // Failures an operation may have recorded before its next failure gives it up.
    static constexpr std::int64_t recordedFailureLimit = 4;
    // User-perceived characters of a conflict copy's name.
    static constexpr std::size_t copyNameLength = 120;

    // `store` and `api` must outlive the engine, and so must `downloads` unless null: without it
    // pinned tracks are not queued. Without an artwork store (or once it is gone) nothing is
    // prefetched.
    SyncEngine(LibraryStore& store, APIClient& api, DownloadManager* downloads,
               std::weak_ptr<ArtworkStore> artwork, std::stop_token cancel,
               const Clock& clock = Clock::system());
    ~SyncEngine();
    SyncEngine(const SyncEngine&) = delete;
    SyncEngine& operator=(const SyncEngine&) = delete;

    // The pass's report, or its error (APIError, TransportError, CancelledError, JsonError,
    // SQLiteError). While a pass runs, every call gets that pass's result, whatever `full` says;
    // otherwise a new pass starts, full when `full` is true.
    std::shared_future<SyncReport> sync(bool full);

    bool isSyncing() const;
    // The end of the last successful pass.
    std::optional<Timestamp> lastSync() const;
    // The description of the last failed pass; none after a success or a failure to reach the server.
    std::optional<std::string> lastError() const;

    // Steps of a pass that touch no state of the engine, so any thread may call them.

    // Whether the server's catalogue counts tell that the local mirror is incomplete. While tracks
    // are kept for their downloads after the server removed them, only the track counts are compared.
    // Never throws.
    bool countsDiffer(const WireCounts& server);
    // The user's server playlists by id, from "library/sync/me"; of two that share an id, the first.
    std::map<std::string, WirePlaylist> fetchServerPlaylists();

    // The name of the copy kept when a reorder made here meets a change made elsewhere: `name` and
    // the copy suffix, cut to copyNameLength user-perceived characters.
    static std::string conflictCopyName(std::string_view name);

private:
    // When the last full pull ended, in seconds since 1970 as shortest decimal text.
    static constexpr std::string_view lastFullKey = "library.lastFull";

    void runPass(bool full, std::promise<SyncReport>& result);
    SyncReport performSync(bool full);

    // Sends the queued operations, oldest first, each at most once. An unreachable server, a refused
    // session or the session's cancellation stops the push with that error and leaves every
    // operation not yet finished as it was; any other failure costs the operation an attempt, and
    // the failure after recordedFailureLimit recorded ones gives it up with a notice.
    void pushPendingOps(SyncReport& report);
    // Sends one operation; returning means it is finished, throwing that it failed.
    void push(const PendingOp& op, SyncReport& report);
    void pushFavorite(const PendingOp& op);
    void pushCreation(const PendingOp& op, const std::string& playlistID);
    // The server playlist that an earlier pass's creation of a playlist of `name` and `trackIDs`,
    // sent at `sentAt`, made; none when it made none the server still holds.
    std::optional<WirePlaylist> earlierCreation(std::string_view name, std::span<const std::string> trackIDs,
                                                Timestamp sentAt);
    void pushRename(const PendingOp& op, const std::string& playlistID, SyncReport& report);
    void pushDeletion(const std::string& playlistID, SyncReport& report);
    void pushAddition(const PendingOp& op, const std::string& playlistID);
    void pushOrder(const PendingOp& op, const std::string& playlistID, SyncReport& report);
    // The playlist among the server playlists held for this push, which are fetched when none are
    // held; null when the server lacks it. Valid until playlistSnapshot_ changes.
    const WirePlaylist* serverPlaylist(const std::string& playlistID);

    // A server playlist made from `name` and `trackIDs`, idsPerRequest ids per request. Returns its
    // id and the stamp of the last answer that carried one.
    std::pair<std::string, std::optional<Timestamp>>
    createServerPlaylist(std::string_view name, std::span<const std::string> trackIDs);
    // Appends `trackIDs` to the server playlist, idsPerRequest per request. Returns the stamp of the
    // last answer that carried one.
    std::optional<Timestamp> appendTracks(std::string_view playlistID, std::span<const std::string> trackIDs);

    // The outcomes of a playlist changed here and elsewhere (SyncEngineConflicts.cpp): the server's
    // version stays, and a notice tells the user what became of theirs. `name` is the local name.
    void keepServerName(std::string_view name, SyncReport& report);
    void keepDeletedPlaylist(const std::string& playlistID, std::string_view name, SyncReport& report);
    void dropPlaylistDeletedElsewhere(const std::string& playlistID, std::string_view name);
    // Keeps the local version of a reordered playlist as a new server playlist. Counts the conflict
    // first, so a copy that fails still counts it; the notice follows only a complete copy.
    void createConflictCopy(std::string_view name, std::span<const std::string> trackIDs, SyncReport& report);

    bool lastFullPullIsStale();
    // Pulls the catalogue pages from the stored revision, or from 0 when full; a full pull then
    // removes what the server did not send. Returns the last page's counts.
    WireCounts pull(bool full, SyncReport& report);
    void writeUserSnapshot(SyncReport& report);
    void sendPlays(SyncReport& report);
    void importPlays();
    void queuePinnedDownloads(SyncReport& report);
    void prefetchArtwork();

    void throwIfCancelled() const;

    LibraryStore& store_;
    APIClient& api_;
    DownloadManager* const downloads_;
    const std::weak_ptr<ArtworkStore> artwork_;
    const Clock& clock_;

    // Stopped by the session's token or by the destructor; every request of a pass carries it.
    std::stop_source cancel_;
    std::stop_callback<std::function<void()>> sessionCancel_;

    // The server playlists one push works against; used only by the pass thread.
    std::optional<std::map<std::string, WirePlaylist>> playlistSnapshot_;

    mutable std::mutex mutex_;
    std::optional<std::shared_future<SyncReport>> running_; // guarded by mutex_
    std::optional<Timestamp> lastSync_;                     // guarded by mutex_
    std::optional<std::string> lastError_;                  // guarded by mutex_

    // Outlives the pass thread, which may hand it a prefetch until its very end.
    WorkerPool prefetcher_;
    // Last, so that the running pass ends before anything it uses goes.
    SerialQueue passes_;
};

} // namespace lyrelle
