#pragma once

// Threading contract
// - One DownloadManager per library session. Every member may be called from any thread, also at the
//   same time as the others. Calls run on the caller's thread and block on the store and the file
//   system (`remove` also waits for the transfer it stops): call them from worker threads, never
//   from the UI thread.
// - One mutex guards the manager's own state (running transfers and their stop reasons, live
//   progress, the limit, the global pause, the session block, pending back-offs). It is never held
//   across a call into the store, the storage manager, Connectivity or a transfer, so operations
//   interleave at those calls; every decision taken before such a call is checked again after it,
//   and the store's conditional moves make each state change apply only to the state it was
//   decided on.
// - Each transfer runs on a thread of its own that holds the manager only weakly. The connectivity
//   watcher (from `start` to `stop`) and the back-off timer have a thread each; back-offs are waited
//   out on the injected clock and sleeper.
// - Each subscriber of `events` has its own queue keeping the newest 64 events: publishing never
//   waits for a subscriber.
// - The destructor stops everything and joins every thread the manager started, so the store, the
//   storage manager, Connectivity and whatever the transfer function uses must outlive it.
//
// The queue itself is the store's downloads table: `queued` rows wait for a transfer, `downloading`
// rows have one (or had one when the process ended), `paused` rows wait for the user or a back-off,
// `failed` rows were given up until the user retries, `done` rows have their file. The transfer
// writes `done` itself; the manager writes every other state.

#include "Base/ChangeStream.hpp"
#include "Base/Clock.hpp"
#include "Base/Sleeper.hpp"
#include "Storage/DownloadEvent.hpp"
#include "Storage/LiveProgress.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>

namespace lyrelle {

class Connectivity;
class LibraryStore;
class StorageManager;

class DownloadManager {
public:
    using Events = ChangeStream<DownloadEvent>::Subscription;

    // Tells the manager how far the calling transfer has come. The manager keeps the value for
    // `liveProgress` and publishes `progress` at most once every 200 ms over all transfers.
    using ProgressReport = std::function<void(const LiveProgress&)>;

    // Brings one track's original into the library folder and marks its row `done`; returns on
    // success and throws on failure (DownloadFailure, StorageError, APIError, TransportError,
    // CancelledError, or a system error), which the manager turns into the row's next state. It runs
    // on the transfer's own thread; once `stop` is requested it should end soon, with CancelledError.
    using Fetch =
        std::function<void(const std::string& trackID, std::stop_token stop, const ProgressReport& report)>;

    // `maxConcurrent` is clamped to 1…8. Starts no transfer.
    DownloadManager(LibraryStore& store, Connectivity& connectivity, StorageManager& storage, Fetch fetch,
                    int maxConcurrent, const Clock& clock = Clock::system(),
                    const Sleeper& sleeper = Sleeper::system());
    ~DownloadManager();
    DownloadManager(const DownloadManager&) = delete;
    DownloadManager& operator=(const DownloadManager&) = delete;

    // A new subscriber, registered before this returns.
    Events events();

    // Rows left `downloading` go back to the queue, `reconcileFiles`, a new connectivity watcher
    // (each online value pumps), then `pump`.
    void start();
    // Cancels the watcher, every running transfer and every back-off wait, and forgets the
    // transfers; nothing starts again until `start`. Each stopped transfer puts its row back in the
    // queue with its attempts unchanged when it ends, and so does each back-off cut short. Returns
    // without waiting for them.
    void stop();
    // Waits at most `limit` until every transfer thread has ended, its row written; whether they all
    // had. Meant after `stop`, so that quitting leaves no row `downloading`.
    bool awaitTransfers(std::chrono::milliseconds limit);
    // Waits until every transfer thread has ended, its row written. Meant after `pauseAll` or `stop`,
    // whose transfers end soon.
    void awaitTransfers();
    // `stop`, then waits until every thread of the manager has ended: each stopped transfer and each
    // back-off cut short has written its row. For good: `start` starts nothing afterwards. Meant
    // before the store closes; the destructor does the same.
    void shutdown();

    // With the library folder available: `done` rows whose file is missing go back to the queue,
    // their path kept so the new copy is filed at the same place.
    void reconcileFiles();
    // Clamped to 1…8, then `pump`; transfers above a lowered limit keep running.
    void setMaxConcurrent(int maxConcurrent);

    std::map<std::string, LiveProgress> liveProgress() const;
    bool isPausedAll() const;
    int activeCount() const;
    double totalBytesPerSecond() const;

    // Queues the tracks through the store, then `pump`; how many the store queued.
    std::int64_t enqueue(std::span<const std::string> trackIDs);
    // A running transfer stops and its row becomes `paused` when it ends; a `queued` row becomes
    // `paused`; any other row is left alone.
    void pause(std::string_view trackID);
    // A `paused` or `failed` row goes back to the queue (attempts kept), then `pump`.
    void resume(std::string_view trackID);
    // Nothing starts until `resumeAll`; running transfers stop and their rows go back to the queue.
    void pauseAll();
    // Ends the global pause and the session block, queues every `paused` row (at most 100,000),
    // then `pump`.
    void resumeAll();
    // Queues every `failed` row (at most 100,000), attempts kept, then `pump`.
    void retryFailed();
    // After the user signed in again: transfers may start again, then `pump`.
    void clearAuthBlock();
    // Stops the track's transfer and waits for its end, then deletes its downloaded file, its row
    // once the file is gone (deleted, or already missing) and its partial files; publishes
    // `progress`. A file that cannot be deleted keeps its row: `done` (`failed` for a row that was
    // not done) with the deletion's reason as its error.
    void remove(std::string_view trackID);
    // `remove` for each id, in order; their queued rows are paused before the first removal, so that
    // none starts while the others go.
    void removeMany(std::span<const std::string> trackIDs);
    // `removeMany`, except that a download done by the time its row would go is kept, file and all:
    // cancelling what is left of a download list never deletes a track that has just arrived.
    void removeUnfinished(std::span<const std::string> trackIDs);
    // Starts transfers for queued rows, oldest first, up to the limit: only when not paused or
    // blocked, online, and with the library folder available. Publishes `idle` when the queue has
    // run dry after at least one success.
    void pump();

private:
    class Core;
    std::shared_ptr<Core> core_;
};

} // namespace lyrelle
