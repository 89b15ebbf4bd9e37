/*
 * Runs sync passes and publishes their outcome. A call to sync claims the running slot and posts
 * runPass, which calls performSync, records success or failure, frees the slot and then fulfils
 * the shared promise. Within a pass the local operations are pushed before the catalogue is
 * pulled, and the user snapshot is written only when no operation waits. An exception from a step
 * ends the pass, except in the history import, which drops its own errors.
 */
#include "Session/SyncEngine.hpp"

#include "Library/LibraryStore.hpp"
#include "Server/APIClient.hpp"
#include "Server/TransportError.hpp"
#include "Server/WireOK.hpp"
#include "Server/WirePlay.hpp"
#include "Storage/ArtworkStore.hpp"
#include "Storage/DownloadManager.hpp"

#include <charconv>
#include <cmath>

namespace lyrelle {
namespace {

// An exception_ptr can only be inspected by rethrowing it, hence the throw and catch in one
// function.
std::string describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        return caught.what();
    } catch (...) {
        return "unknown error";
    }
}

// A stored decimal number; none for anything else, infinities and NaN included.
std::optional<double> decimalNumber(const std::optional<std::string>& text) {
    if (!text) {
        return std::nullopt;
    }
    double value = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    // The whole text must be consumed: "12.5" gives 12.5, while "12.5x" stops early and gives
    // none.
    if (error != std::errc() || end != text->data() + text->size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

Json playEvents(const std::vector<PlayRecord>& records) {
    Json events = Json::array();
    for (const PlayRecord& record : records) {
        events.push_back(WirePlay{.id = record.id,
                                  .trackId = record.trackID,
                                  .playedAt = record.playedAt,
                                  .listenedMs = record.listenedMs,
                                  .completed = record.completed,
                                  .source = record.source}
                             .toJson());
    }
    return Json{{"events", std::move(events)}};
}

} // namespace

// If the session's token has already been stopped, the callback runs during construction. This
// works because cancel_ is declared, and so built, before sessionCancel_.
SyncEngine::SyncEngine(LibraryStore& store, APIClient& api, DownloadManager* downloads,
                       std::weak_ptr<ArtworkStore> artwork, std::stop_token cancel, const Clock& clock)
    : store_(store), api_(api), downloads_(downloads), artwork_(std::move(artwork)), clock_(clock),
      sessionCancel_(std::move(cancel), [this] { cancel_.request_stop(); }),
      prefetcher_("lyrelle.sync.art", 1), passes_("lyrelle.sync") {}

SyncEngine::~SyncEngine() {
    // Must come before the members are destroyed, so that a running pass sees the stop while the
    // queue is being torn down.
    cancel_.request_stop();
}

std::shared_future<SyncReport> SyncEngine::sync(bool full) {
    auto result = std::make_shared<std::promise<SyncReport>>();
    const std::shared_future<SyncReport> pass = result->get_future().share();
    {
        // Checking and claiming the slot under one lock keeps two simultaneous callers from both
        // starting a pass.
        const std::lock_guard lock(mutex_);
        if (running_) {
            return *running_;
        }
        running_ = pass;
    }
    passes_.post([this, full, result] { runPass(full, *result); });
    return pass;
}

bool SyncEngine::isSyncing() const {
    const std::lock_guard lock(mutex_);
    return running_.has_value();
}

std::optional<Timestamp> SyncEngine::lastSync() const {
    const std::lock_guard lock(mutex_);
    return lastSync_;
}

std::optional<std::string> SyncEngine::lastError() const {
    const std::lock_guard lock(mutex_);
    return lastError_;
}

void SyncEngine::runPass(bool full, std::promise<SyncReport>& result) {
    std::optional<SyncReport> report;
    std::exception_ptr failure;
    try {
        report = performSync(full);
    } catch (...) {
        failure = std::current_exception();
    }
    {
        // The state is settled before the promise is fulfilled. A caller woken by the result
        // therefore finds the slot free, and its next sync call starts a new pass instead of
        // getting the old result.
        const std::lock_guard lock(mutex_);
        if (report) {
            lastSync_ = clock_.now();
            lastError_.reset();
        } else {
            // Not reaching the server is no fault of the pass: the application says offline instead.
            lastError_ = APIClient::isOffline(failure) ? std::nullopt : std::optional(describe(failure));
        }
        running_.reset();
    }
    if (report) {
        result.set_value(*report);
    } else {
        result.set_exception(failure);
    }
}

SyncReport SyncEngine::performSync(bool full) {
    SyncReport report;
    pushPendingOps(report);
    // Revision 0 means there is no stored point to continue from, so the pull covers everything.
    const bool pullsFull = full || lastFullPullIsStale() || store_.libraryRevision() == 0;
    const WireCounts counts = pull(pullsFull, report);
    // An incremental pull whose counts still disagree with the server is repeated in full within
    // the same pass.
    if (!report.full && countsDiffer(counts)) {
        pull(true, report);
    }
    throwIfCancelled();
    report.operationsWaiting = store_.pendingOpCount();
    if (report.operationsWaiting == 0) {
        writeUserSnapshot(report);
    }
    sendPlays(report);
    importPlays();
    queuePinnedDownloads(report);
    prefetchArtwork();
    return report;
}

bool SyncEngine::lastFullPullIsStale() {
    // A missing or unreadable time counts as 0, which makes the last full pull look long past and
    // forces a new one. With the 86400 second limit, an age of exactly 86400 is not yet stale, but
    // 86401 is.
    const double lastFull = decimalNumber(store_.value(lastFullKey)).value_or(0);
    return clock_.now().secondsSince1970 - lastFull > fullPullInterval;
}

void SyncEngine::writeUserSnapshot(SyncReport& report) {
    const auto snapshot = api_.get<WireUserSnapshot>("library/sync/me", {}, cancel_.get_token());
    // The store counts the queue again inside the write's transaction: a change made while the
    // snapshot was on its way keeps the snapshot out, and waits for the push.
    if (!store_.apply(snapshot)) {
        report.operationsWaiting = store_.pendingOpCount();
    }
}

void SyncEngine::sendPlays(SyncReport& report) {
    throwIfCancelled();
    const auto plays = store_.unsyncedPlays(playsPerPass);
    if (plays.empty()) {
        return;
    }
    // Records are marked only after the request has succeeded. If it throws, they stay unsynced
    // and a later pass sends them again. With 950 waiting and none added, three passes send 400,
    // 400 and 150.
    api_.send<WireOK>("POST", "library/history", playEvents(plays), {}, true, cancel_.get_token());
    std::vector<std::string> ids;
    ids.reserve(plays.size());
    for (const PlayRecord& play : plays) {
        ids.push_back(play.id);
    }
    store_.markPlaysSynced(ids);
    report.playsSent = static_cast<std::int64_t>(plays.size());
}

void SyncEngine::importPlays() {
    throwIfCancelled();
    try {
        const auto page = api_.get<WirePlayPage>("library/history", {{"limit", std::to_string(historyLimit)}},
                                                 cancel_.get_token());
        // A store failure is swallowed here just like a failed request, so neither stops the
        // downloads and artwork that follow.
        store_.mergeServerPlays(page.items);
    } catch (const std::exception&) {
        // The history comes back with the next pass; a cancellation ends the pass at its next step.
    }
}

void SyncEngine::queuePinnedDownloads(SyncReport& report) {
    throwIfCancelled();
    if (!downloads_) {
        return;
    }
    report.downloadsQueued = downloads_->enqueue(store_.missingPinnedTrackIDs());
    downloads_->pump();
}

void SyncEngine::prefetchArtwork() {
    throwIfCancelled();
    if (artwork_.expired()) {
        return;
    }
    // The IDs are read now, on the pass thread, and travel with the task. The artwork store is
    // locked only when the task runs, so a queued prefetch does not keep it alive.
    prefetcher_.post([artwork = artwork_, ids = store_.albumArtworkIDs(), stop = cancel_.get_token()] {
        if (const auto store = artwork.lock()) {
            store->prefetch(ids, prefetchSize, stop);
        }
    });
}

// Called between steps so that a stop unwinds to runPass, which records it as the failure of the
// pass.
void SyncEngine::throwIfCancelled() const {
    if (cancel_.stop_requested()) {
        throw CancelledError();
    }
}

} // namespace lyrelle
