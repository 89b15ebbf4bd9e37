#include "Storage/DownloadManager.hpp"

#include "Base/ErrorText.hpp"
#include "Library/LibraryStore.hpp"
#include "Server/Connectivity.hpp"
#include "Storage/DownloadManagerCore.hpp"
#include "Storage/StorageManager.hpp"

#include <algorithm>
#include <filesystem>

namespace lyrelle {
namespace {

constexpr int fewestTransfers = 1;
constexpr int mostTransfers = 8;
constexpr std::size_t keptEvents = 64;
constexpr std::int64_t bulkLimit = 100000;

int clamped(int maxConcurrent) {
    return std::clamp(maxConcurrent, fewestTransfers, mostTransfers);
}

} // namespace

DownloadManager::Core::Core(LibraryStore& store, Connectivity& connectivity, StorageManager& storage,
                            Fetch fetch, int maxConcurrent, const Clock& clock, const Sleeper& sleeper)
    : store_(store), connectivity_(connectivity), storage_(storage), fetch_(std::move(fetch)), clock_(clock),
      sleeper_(sleeper), maxConcurrent_(clamped(maxConcurrent)) {}

// ---- Lifetime

void DownloadManager::Core::startBackoffTimer() {
    backoffTimer_ = std::jthread([weak = weak_from_this()](std::stop_token stop) {
        if (const auto core = weak.lock()) {
            core->waitOutBackoffs(std::move(stop));
        }
    });
}

// Only the owner holds the core for good; threads hold it for a step at a time. Joining every thread
// here, on the owner's thread, makes sure the core is released there and nothing outlives it.
void DownloadManager::Core::shutdown() {
    {
        const std::lock_guard lock(mutex_);
        shutDown_ = true;
    }
    stop();
    while (true) {
        std::vector<std::jthread> threads;
        {
            const std::lock_guard lock(mutex_);
            for (auto& entry : transferThreads_) {
                threads.push_back(std::move(entry.second));
            }
            transferThreads_.clear();
            endedThreads_.clear();
            if (watcher_.joinable()) {
                threads.push_back(std::move(watcher_));
            }
            if (backoffTimer_.joinable()) {
                threads.push_back(std::move(backoffTimer_));
            }
        }
        if (threads.empty()) {
            return;
        }
        // Each jthread asks its thread to stop, then joins it; a requeue or a pump running meanwhile
        // finds the manager stopped and starts nothing new, so the loop ends.
        threads.clear();
    }
}

void DownloadManager::Core::start() {
    std::jthread previous;
    {
        const std::lock_guard lock(mutex_);
        if (shutDown_) {
            return;
        }
        stopped_ = false;
        previous = std::move(watcher_);
    }
    if (previous.joinable()) {
        previous.request_stop();
        previous.join();
    }
    store_.requeueInterruptedDownloads();
    reconcileFiles();
    std::jthread watcher(
        [weak = weak_from_this(), states = connectivity_.states()](std::stop_token stop) mutable {
            while (const auto online = states.next(stop)) {
                if (!*online) {
                    continue;
                }
                if (const auto core = weak.lock()) {
                    core->pump();
                }
            }
        });
    {
        const std::lock_guard lock(mutex_);
        std::swap(watcher_, watcher);
    }
    // A start running at the same time installed its own watcher first: this one replaces it.
    if (watcher.joinable()) {
        watcher.request_stop();
        watcher.join();
    }
    pump();
}

void DownloadManager::Core::stop() {
    std::vector<std::shared_ptr<Transfer>> stopped;
    std::stop_source wake;
    {
        const std::lock_guard lock(mutex_);
        stopped_ = true;
        watcher_.request_stop();
        for (auto& [trackID, transfer] : tasks_) {
            stopped.push_back(transfer);
            live_.erase(trackID);
        }
        tasks_.clear();
        wake = backoffWake_;
    }
    backoffsChanged_.notify_all();
    wake.request_stop();
    // Outside the mutex: a transfer's stop callbacks run inside request_stop.
    for (const auto& transfer : stopped) {
        transfer->stop.request_stop();
    }
}

bool DownloadManager::Core::awaitTransfers(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return transferEnded_.wait_for(lock, limit, [this] { return transfersEnded(); });
}

void DownloadManager::Core::awaitTransfers() {
    std::unique_lock lock(mutex_);
    transferEnded_.wait(lock, [this] { return transfersEnded(); });
}

bool DownloadManager::Core::transfersEnded() const {
    // Every ended thread is still listed among the threads until it is reaped.
    return endedThreads_.size() == transferThreads_.size();
}

// ---- Queue operations

DownloadManager::Events DownloadManager::Core::events() {
    return events_.subscribe(keptEvents);
}

void DownloadManager::Core::reconcileFiles() {
    namespace fs = std::filesystem;
    if (!storage_.isRootAvailable()) {
        return;
    }
    for (const auto& file : store_.downloadedFiles()) {
        std::error_code error;
        if (fs::status(storage_.fileURL(file.relativePath), error).type() != fs::file_type::not_found) {
            continue;
        }
        // A folder that lost its marker meanwhile (a disk unplugged) hides its files; they are not lost.
        if (!storage_.isRootAvailable()) {
            return;
        }
        store_.moveDownload(file.trackID, DownloadState::done, DownloadState::queued);
    }
}

void DownloadManager::Core::setMaxConcurrent(int maxConcurrent) {
    {
        const std::lock_guard lock(mutex_);
        maxConcurrent_ = clamped(maxConcurrent);
    }
    pump();
}

std::map<std::string, LiveProgress> DownloadManager::Core::liveProgress() const {
    const std::lock_guard lock(mutex_);
    return {live_.begin(), live_.end()};
}

bool DownloadManager::Core::isPausedAll() const {
    const std::lock_guard lock(mutex_);
    return pausedAll_;
}

int DownloadManager::Core::activeCount() const {
    const std::lock_guard lock(mutex_);
    return static_cast<int>(tasks_.size());
}

double DownloadManager::Core::totalBytesPerSecond() const {
    const std::lock_guard lock(mutex_);
    double total = 0;
    for (const auto& entry : live_) {
        total += entry.second.bytesPerSecond;
    }
    return total;
}

std::int64_t DownloadManager::Core::enqueue(std::span<const std::string> trackIDs) {
    const auto queued = static_cast<std::int64_t>(store_.enqueueDownloads(trackIDs).size());
    pump();
    return queued;
}

void DownloadManager::Core::pause(std::string_view trackID) {
    if (stopTransfer(trackID, StopReason::pause)) {
        return;
    }
    if (store_.moveDownload(trackID, DownloadState::queued, DownloadState::paused)) {
        return;
    }
    // The row may have been started meanwhile.
    stopTransfer(trackID, StopReason::pause);
}

void DownloadManager::Core::resume(std::string_view trackID) {
    if (!store_.moveDownload(trackID, DownloadState::paused, DownloadState::queued)) {
        store_.moveDownload(trackID, DownloadState::failed, DownloadState::queued);
    }
    pump();
}

void DownloadManager::Core::pauseAll() {
    std::vector<std::shared_ptr<Transfer>> running;
    {
        const std::lock_guard lock(mutex_);
        pausedAll_ = true;
        for (const auto& entry : tasks_) {
            entry.second->reason = StopReason::requeue;
            running.push_back(entry.second);
        }
    }
    for (const auto& transfer : running) {
        transfer->stop.request_stop();
    }
}

void DownloadManager::Core::resumeAll() {
    {
        const std::lock_guard lock(mutex_);
        pausedAll_ = false;
        authBlocked_ = false;
    }
    store_.moveDownloads(DownloadState::paused, DownloadState::queued, bulkLimit);
    pump();
}

void DownloadManager::Core::retryFailed() {
    store_.moveDownloads(DownloadState::failed, DownloadState::queued, bulkLimit);
    pump();
}

void DownloadManager::Core::clearAuthBlock() {
    {
        const std::lock_guard lock(mutex_);
        authBlocked_ = false;
    }
    pump();
}

void DownloadManager::Core::remove(std::string_view trackID, bool keepDone) {
    if (const auto transfer = stopTransfer(trackID, StopReason::remove)) {
        std::unique_lock lock(mutex_);
        transferEnded_.wait(lock, [&] { return transfer->ended; });
    }
    // The transfer has ended: it may have written `done` before it saw the stop, so the row is read
    // as it is now. Partials named after an asset id of several segments are found by the assets the
    // track and its row know, read before the row (and a track the server removed) go.
    const auto row = store_.download(trackID);
    std::vector<std::string> assets;
    if (row && row->assetID) {
        assets.push_back(*row->assetID);
    }
    if (const auto track = store_.track(trackID); track && track->assetID) {
        assets.push_back(*track->assetID);
    }
    if (row && !(keepDone && row->state == DownloadState::done)) {
        removeRowAndFile(*row, keepDone);
    }
    storage_.removePartials(trackID, assets);
    {
        const std::lock_guard lock(mutex_);
        if (const auto found = live_.find(trackID); found != live_.end()) {
            live_.erase(found);
        }
    }
    events_.publish(DownloadEvent::progress());
}

void DownloadManager::Core::removeRowAndFile(const DownloadItem& row, bool keepDone) {
    // The file first, the row once the file is gone: a crash in between leaves a row whose file is
    // missing, which the next start queues again, never a file that no row remembers.
    if (row.relativePath && !row.relativePath->empty()) {
        try {
            storage_.removeDownloadedFile(*row.relativePath);
        } catch (const std::exception&) {
            // The row keeps pointing at the file, with the reason, so that nothing is left behind
            // unknown and a later removal or download finds it. Only a finished download stays done.
            const DownloadState kept =
                row.state == DownloadState::done ? DownloadState::done : DownloadState::failed;
            store_.setDownloadState(row.trackID, kept, localizedDescription(std::current_exception()), false);
            return;
        }
    }
    store_.removeDownload(row.trackID, keepDone);
}

void DownloadManager::Core::removeMany(std::span<const std::string> trackIDs, bool keepDone) {
    // Removing a running transfer starts the next queued row: rows of the list still waiting are held
    // back first, so that none of them starts a transfer meanwhile.
    for (const std::string& trackID : trackIDs) {
        store_.moveDownload(trackID, DownloadState::queued, DownloadState::paused);
    }
    for (const std::string& trackID : trackIDs) {
        remove(trackID, keepDone);
    }
}

std::shared_ptr<DownloadManager::Core::Transfer> DownloadManager::Core::stopTransfer(std::string_view trackID,
                                                                                     StopReason reason) {
    std::shared_ptr<Transfer> transfer;
    {
        const std::lock_guard lock(mutex_);
        const auto found = tasks_.find(trackID);
        if (found == tasks_.end()) {
            return nullptr;
        }
        transfer = found->second;
        transfer->reason = reason;
    }
    transfer->stop.request_stop();
    return transfer;
}

// ---- The public face

DownloadManager::DownloadManager(LibraryStore& store, Connectivity& connectivity, StorageManager& storage,
                                 Fetch fetch, int maxConcurrent, const Clock& clock, const Sleeper& sleeper)
    : core_(std::make_shared<Core>(store, connectivity, storage, std::move(fetch), maxConcurrent, clock,
                                   sleeper)) {
    core_->startBackoffTimer();
}

DownloadManager::~DownloadManager() {
    core_->shutdown();
}

DownloadManager::Events DownloadManager::events() {
    return core_->events();
}

void DownloadManager::start() {
    core_->start();
}

void DownloadManager::stop() {
    core_->stop();
}

bool DownloadManager::awaitTransfers(std::chrono::milliseconds limit) {
    return core_->awaitTransfers(limit);
}

void DownloadManager::awaitTransfers() {
    core_->awaitTransfers();
}

void DownloadManager::shutdown() {
    core_->shutdown();
}

void DownloadManager::reconcileFiles() {
    core_->reconcileFiles();
}

void DownloadManager::setMaxConcurrent(int maxConcurrent) {
    core_->setMaxConcurrent(maxConcurrent);
}

std::map<std::string, LiveProgress> DownloadManager::liveProgress() const {
    return core_->liveProgress();
}

bool DownloadManager::isPausedAll() const {
    return core_->isPausedAll();
}

int DownloadManager::activeCount() const {
    return core_->activeCount();
}

double DownloadManager::totalBytesPerSecond() const {
    return core_->totalBytesPerSecond();
}

std::int64_t DownloadManager::enqueue(std::span<const std::string> trackIDs) {
    return core_->enqueue(trackIDs);
}

void DownloadManager::pause(std::string_view trackID) {
    core_->pause(trackID);
}

void DownloadManager::resume(std::string_view trackID) {
    core_->resume(trackID);
}

void DownloadManager::pauseAll() {
    core_->pauseAll();
}

void DownloadManager::resumeAll() {
    core_->resumeAll();
}

void DownloadManager::retryFailed() {
    core_->retryFailed();
}

void DownloadManager::clearAuthBlock() {
    core_->clearAuthBlock();
}

void DownloadManager::remove(std::string_view trackID) {
    core_->remove(trackID);
}

void DownloadManager::removeMany(std::span<const std::string> trackIDs) {
    core_->removeMany(trackIDs);
}

void DownloadManager::removeUnfinished(std::span<const std::string> trackIDs) {
    core_->removeMany(trackIDs, true);
}

void DownloadManager::pump() {
    core_->pump();
}

} // namespace lyrelle
