#include "Storage/DownloadManager.hpp"

#include "Library/LibraryStore.hpp"
#include "Server/APIClient.hpp"
#include "Server/Connectivity.hpp"
#include "Server/TransportError.hpp"
#include "Storage/DownloadFailureVerdict.hpp"
#include "Storage/StorageManager.hpp"

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace lyrelle {
namespace {

using namespace std::chrono_literals;

constexpr int fewestTransfers = 1;
constexpr int mostTransfers = 8;
constexpr std::size_t keptEvents = 64;
constexpr std::int64_t bulkLimit = 100000;
constexpr auto progressInterval = 200ms;

int clamped(int maxConcurrent) {
    return std::clamp(maxConcurrent, fewestTransfers, mostTransfers);
}

// Why the manager itself stopped a transfer: what its row becomes when it ends.
enum class StopReason {
    pause,   // `paused`
    requeue, // `queued`
    remove,  // nothing: the row is being deleted
};

// One transfer, from the moment `pump` reserves its place until its end has been written.
struct Transfer {
    Transfer(std::string id, std::uint64_t number) : trackID(std::move(id)), serial(number) {}

    const std::string trackID;
    const std::uint64_t serial;
    std::stop_source stop;
    // Guarded by the manager's mutex.
    std::optional<StopReason> reason;
    bool ended = false;
};

bool isCancelledError(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const CancelledError&) {
        return true;
    } catch (...) {
        return false;
    }
}

bool isUnauthenticated(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const APIError& error) {
        return error.kind() == APIError::Kind::unauthenticated;
    } catch (...) {
        return false;
    }
}

} // namespace

class DownloadManager::Core : public std::enable_shared_from_this<Core> {
public:
    Core(LibraryStore& store, Connectivity& connectivity, StorageManager& storage, Fetch fetch,
         int maxConcurrent, const Clock& clock, const Sleeper& sleeper)
        : store_(store), connectivity_(connectivity), storage_(storage), fetch_(std::move(fetch)),
          clock_(clock), sleeper_(sleeper), maxConcurrent_(clamped(maxConcurrent)) {}

    void startBackoffTimer();
    void shutdown();

    Events events() { return events_.subscribe(keptEvents); }
    void start();
    void stop();
    void reconcileFiles();
    void setMaxConcurrent(int maxConcurrent);
    std::map<std::string, LiveProgress> liveProgress() const;
    bool isPausedAll() const;
    int activeCount() const;
    double totalBytesPerSecond() const;
    std::int64_t enqueue(std::span<const std::string> trackIDs);
    void pause(std::string_view trackID);
    void resume(std::string_view trackID);
    void pauseAll();
    void resumeAll();
    void retryFailed();
    void clearAuthBlock();
    void remove(std::string_view trackID);
    void pump();

private:
    struct Backoff {
        Clock::SteadyTime deadline;
        std::string message;
    };

    // --- Starting transfers
    // Starts the first of `queued` without a transfer; false when none could start.
    bool startFirstOf(const std::vector<DownloadItem>& queued);
    void launch(const std::shared_ptr<Transfer>& transfer);
    // Gives up a reservation whose row left the queue before it could be marked.
    void release(Transfer& transfer);
    void idleCheck();
    void reapEndedThreads();

    // --- A transfer's life, on its own thread
    static void runTransfer(const std::weak_ptr<Core>& weak, const std::shared_ptr<Transfer>& transfer);
    void noteProgress(const Transfer& transfer, const LiveProgress& progress);
    void finish(const std::shared_ptr<Transfer>& transfer, const std::exception_ptr& failure);
    void settle(const Transfer& transfer, std::optional<StopReason> reason,
                const std::exception_ptr& failure);
    void handleFailure(const std::string& trackID, const std::exception_ptr& failure);
    void threadEnded(std::uint64_t serial);

    // Records the reason and cancels the track's transfer; none when no transfer runs.
    std::shared_ptr<Transfer> stopTransfer(std::string_view trackID, StopReason reason);

    // --- Back-offs
    void scheduleBackoff(const std::string& trackID, std::string message, std::chrono::seconds delay);
    void waitOutBackoffs(std::stop_token stop);
    // Under the mutex: the back-offs whose time has come (all of them once stopped), forgotten.
    std::vector<std::pair<std::string, std::string>> takeDueBackoffs(bool all);
    void requeueAfterBackoff(const std::string& trackID, const std::string& message);

    LibraryStore& store_;
    Connectivity& connectivity_;
    StorageManager& storage_;
    const Fetch fetch_;
    const Clock& clock_;
    const Sleeper& sleeper_;
    ChangeStream<DownloadEvent> events_;

    mutable std::mutex mutex_;
    std::condition_variable transferEnded_;
    std::condition_variable_any backoffsChanged_;

    // Guarded by mutex_.
    std::map<std::string, std::shared_ptr<Transfer>, std::less<>> tasks_;
    std::map<std::string, LiveProgress, std::less<>> live_;
    int maxConcurrent_;
    bool pausedAll_ = false;
    bool authBlocked_ = false;
    bool stopped_ = false;
    std::int64_t completedSinceIdle_ = 0;
    std::optional<Clock::SteadyTime> lastEmit_;
    std::uint64_t nextSerial_ = 0;
    // One back-off per track, the latest failure's, and their order of expiry.
    std::map<std::string, Backoff, std::less<>> backoffs_;
    std::set<std::pair<Clock::SteadyTime, std::string>> backoffOrder_;
    // What the timer sleeps towards, and the source that cuts its sleep short.
    std::optional<Clock::SteadyTime> backoffSleepEnd_;
    std::stop_source backoffWake_;
    // Transfer threads not joined yet, and those whose body has returned.
    std::map<std::uint64_t, std::jthread> transferThreads_;
    std::vector<std::uint64_t> endedThreads_;
    std::jthread watcher_;
    std::jthread backoffTimer_;
};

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

// ---- Queue operations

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

void DownloadManager::Core::remove(std::string_view trackID) {
    if (const auto transfer = stopTransfer(trackID, StopReason::remove)) {
        std::unique_lock lock(mutex_);
        transferEnded_.wait(lock, [&] { return transfer->ended; });
    }
    const auto relativePath = store_.removeDownload(trackID);
    storage_.removePartials(trackID);
    if (relativePath) {
        try {
            storage_.removeDownloadedFile(*relativePath);
        } catch (const std::exception&) {
            // The row is gone either way; a file nothing points at is only wasted space.
        }
    }
    {
        const std::lock_guard lock(mutex_);
        if (const auto found = live_.find(trackID); found != live_.end()) {
            live_.erase(found);
        }
    }
    events_.publish(DownloadEvent::progress());
}

std::shared_ptr<Transfer> DownloadManager::Core::stopTransfer(std::string_view trackID, StopReason reason) {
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

// ---- Pump

void DownloadManager::Core::pump() {
    {
        const std::lock_guard lock(mutex_);
        if (stopped_ || pausedAll_ || authBlocked_) {
            return;
        }
    }
    if (!connectivity_.isOnline() || !storage_.isRootAvailable()) {
        return;
    }
    reapEndedThreads();
    while (true) {
        std::int64_t limit = 0;
        {
            const std::lock_guard lock(mutex_);
            const auto running = static_cast<int>(tasks_.size());
            if (running >= maxConcurrent_) {
                return;
            }
            limit = maxConcurrent_ + running + 2;
        }
        if (!startFirstOf(store_.nextQueuedDownloads(limit))) {
            return;
        }
    }
}

bool DownloadManager::Core::startFirstOf(const std::vector<DownloadItem>& queued) {
    for (const DownloadItem& row : queued) {
        std::shared_ptr<Transfer> transfer;
        {
            const std::lock_guard lock(mutex_);
            if (tasks_.contains(row.trackID)) {
                continue; // queued again by `start` while its transfer runs
            }
            // Checked again: the queue read let other operations in.
            if (stopped_ || pausedAll_ || authBlocked_ || static_cast<int>(tasks_.size()) >= maxConcurrent_) {
                break;
            }
            // The reservation counts against the limit and keeps every other pump off the row.
            transfer = std::make_shared<Transfer>(row.trackID, nextSerial_++);
            tasks_.emplace(row.trackID, transfer);
        }
        // Only a row still queued is started: one paused or removed meanwhile is left alone.
        if (store_.moveDownload(row.trackID, DownloadState::queued, DownloadState::downloading)) {
            launch(transfer);
            return true;
        }
        release(*transfer);
    }
    bool idle = false;
    {
        const std::lock_guard lock(mutex_);
        idle = tasks_.empty();
    }
    if (idle) {
        idleCheck();
    }
    return false;
}

void DownloadManager::Core::launch(const std::shared_ptr<Transfer>& transfer) {
    {
        const std::lock_guard lock(mutex_);
        if (!stopped_) {
            transferThreads_.emplace(transfer->serial, std::jthread([weak = weak_from_this(), transfer] {
                                         runTransfer(weak, transfer);
                                     }));
            return;
        }
    }
    // Stopped while the row was being marked: the transfer ends before it begins.
    finish(transfer, std::make_exception_ptr(CancelledError()));
}

void DownloadManager::Core::release(Transfer& transfer) {
    {
        const std::lock_guard lock(mutex_);
        const auto found = tasks_.find(transfer.trackID);
        if (found != tasks_.end() && found->second.get() == &transfer) {
            tasks_.erase(found);
        }
        transfer.ended = true;
    }
    transferEnded_.notify_all();
}

void DownloadManager::Core::idleCheck() {
    if (!store_.nextQueuedDownloads(1).empty()) {
        return;
    }
    std::int64_t completed = 0;
    {
        const std::lock_guard lock(mutex_);
        completed = std::exchange(completedSinceIdle_, 0);
    }
    if (completed > 0) {
        events_.publish(DownloadEvent::idle(completed));
    }
}

void DownloadManager::Core::reapEndedThreads() {
    std::vector<std::jthread> ended;
    {
        const std::lock_guard lock(mutex_);
        for (const std::uint64_t serial : endedThreads_) {
            if (auto node = transferThreads_.extract(serial)) {
                ended.push_back(std::move(node.mapped()));
            }
        }
        endedThreads_.clear();
    }
    // Their bodies have returned: joining them takes no time.
}

// ---- A transfer's life

void DownloadManager::Core::runTransfer(const std::weak_ptr<Core>& weak,
                                        const std::shared_ptr<Transfer>& transfer) {
    Fetch fetch;
    if (const auto core = weak.lock()) {
        fetch = core->fetch_;
    } else {
        return;
    }
    std::exception_ptr failure;
    if (transfer->stop.stop_requested()) {
        failure = std::make_exception_ptr(CancelledError());
    } else {
        const ProgressReport report = [weak, transfer](const LiveProgress& progress) {
            if (const auto core = weak.lock()) {
                core->noteProgress(*transfer, progress);
            }
        };
        try {
            fetch(transfer->trackID, transfer->stop.get_token(), report);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (const auto core = weak.lock()) {
        core->finish(transfer, failure);
        core->threadEnded(transfer->serial);
    }
}

void DownloadManager::Core::noteProgress(const Transfer& transfer, const LiveProgress& progress) {
    bool publish = false;
    {
        const std::lock_guard lock(mutex_);
        const auto found = tasks_.find(transfer.trackID);
        if (found == tasks_.end() || found->second.get() != &transfer) {
            return; // stopped and forgotten
        }
        live_[transfer.trackID] = progress;
        const auto now = clock_.steadyNow();
        if (!lastEmit_ || now - *lastEmit_ > progressInterval) {
            lastEmit_ = now;
            publish = true;
        }
    }
    if (publish) {
        events_.publish(DownloadEvent::progress());
    }
}

void DownloadManager::Core::finish(const std::shared_ptr<Transfer>& transfer,
                                   const std::exception_ptr& failure) {
    std::optional<StopReason> reason;
    {
        const std::lock_guard lock(mutex_);
        const auto found = tasks_.find(transfer->trackID);
        if (found != tasks_.end() && found->second == transfer) {
            tasks_.erase(found);
            live_.erase(transfer->trackID);
        }
        reason = std::exchange(transfer->reason, std::nullopt);
        if (!failure) {
            ++completedSinceIdle_;
        }
    }
    if (failure) {
        settle(*transfer, reason, failure);
    } else {
        events_.publish(DownloadEvent::finished(transfer->trackID));
    }
    events_.publish(DownloadEvent::progress());
    {
        const std::lock_guard lock(mutex_);
        transfer->ended = true;
    }
    transferEnded_.notify_all();
    pump();
}

void DownloadManager::Core::settle(const Transfer& transfer, std::optional<StopReason> reason,
                                   const std::exception_ptr& failure) {
    const std::string& trackID = transfer.trackID;
    if (reason) {
        switch (*reason) {
        case StopReason::pause:
            store_.setDownloadState(trackID, DownloadState::paused, std::nullopt, false);
            break;
        case StopReason::requeue:
            store_.setDownloadState(trackID, DownloadState::queued, std::nullopt, false);
            break;
        case StopReason::remove:
            break;
        }
        return;
    }
    // A cancellation we caused (stop, or libcurl's abort on our request) is no failure of the
    // download: the row waits for the next run with its attempts unchanged.
    if (transfer.stop.stop_requested() || isCancelledError(failure)) {
        store_.setDownloadState(trackID, DownloadState::queued, std::nullopt, false);
        return;
    }
    if (APIClient::isOffline(failure)) {
        connectivity_.noteFailure();
        store_.setDownloadState(trackID, DownloadState::queued, std::nullopt, false);
        return;
    }
    if (isUnauthenticated(failure)) {
        {
            const std::lock_guard lock(mutex_);
            authBlocked_ = true;
        }
        store_.setDownloadState(trackID, DownloadState::queued, std::nullopt, false);
        return;
    }
    handleFailure(trackID, failure);
}

void DownloadManager::Core::handleFailure(const std::string& trackID, const std::exception_ptr& failure) {
    const std::int64_t attempts = store_.downloadAttempts(trackID) + 1;
    DownloadFailureVerdict verdict = DownloadFailureVerdict::of(failure, attempts);
    if (verdict.givenUp) {
        store_.setDownloadState(trackID, DownloadState::failed, verdict.message, true);
        events_.publish(DownloadEvent::failed(trackID, std::move(verdict.message)));
        return;
    }
    store_.setDownloadState(trackID, DownloadState::paused, verdict.message, true);
    scheduleBackoff(trackID, std::move(verdict.message), verdict.retryAfter);
}

void DownloadManager::Core::threadEnded(std::uint64_t serial) {
    const std::lock_guard lock(mutex_);
    endedThreads_.push_back(serial);
}

// ---- Back-offs

void DownloadManager::Core::scheduleBackoff(const std::string& trackID, std::string message,
                                            std::chrono::seconds delay) {
    bool stopped = false;
    std::optional<std::stop_source> wake;
    {
        const std::lock_guard lock(mutex_);
        stopped = stopped_;
        if (!stopped) {
            const auto deadline = clock_.steadyNow() + delay;
            if (const auto earlier = backoffs_.find(trackID); earlier != backoffs_.end()) {
                backoffOrder_.erase({earlier->second.deadline, trackID});
                backoffs_.erase(earlier);
            }
            backoffs_.emplace(trackID, Backoff{deadline, std::move(message)});
            backoffOrder_.emplace(deadline, trackID);
            // The timer sleeps towards a later deadline: cut its sleep short.
            if (backoffSleepEnd_ && deadline < *backoffSleepEnd_) {
                wake = backoffWake_;
            }
        }
    }
    if (stopped) {
        // The wait ends at once.
        requeueAfterBackoff(trackID, message);
        return;
    }
    backoffsChanged_.notify_all();
    if (wake) {
        wake->request_stop();
    }
}

void DownloadManager::Core::waitOutBackoffs(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    while (true) {
        const auto due = takeDueBackoffs(stop.stop_requested());
        if (!due.empty()) {
            lock.unlock();
            for (const auto& [trackID, message] : due) {
                requeueAfterBackoff(trackID, message);
            }
            lock.lock();
            continue;
        }
        if (stop.stop_requested()) {
            return;
        }
        if (backoffOrder_.empty()) {
            backoffsChanged_.wait(lock, stop, [&] { return !backoffOrder_.empty(); });
            continue;
        }
        const auto deadline = backoffOrder_.begin()->first;
        backoffSleepEnd_ = deadline;
        backoffWake_ = std::stop_source();
        std::stop_source wake = backoffWake_;
        const auto wait = deadline - clock_.steadyNow();
        lock.unlock();
        {
            const std::stop_callback onStop(stop, [&wake] { wake.request_stop(); });
            sleeper_.sleep(wait, wake.get_token());
        }
        lock.lock();
        backoffSleepEnd_.reset();
    }
}

std::vector<std::pair<std::string, std::string>> DownloadManager::Core::takeDueBackoffs(bool all) {
    std::vector<std::pair<std::string, std::string>> due;
    const auto now = clock_.steadyNow();
    while (!backoffOrder_.empty() && (all || stopped_ || backoffOrder_.begin()->first <= now)) {
        const auto trackID = backoffOrder_.begin()->second;
        backoffOrder_.erase(backoffOrder_.begin());
        const auto found = backoffs_.find(trackID);
        due.emplace_back(trackID, std::move(found->second.message));
        backoffs_.erase(found);
    }
    return due;
}

// Only a row still paused with the very failure that started the wait goes back to the queue: one the
// user paused (no text), resumed, re-queued or removed meanwhile is left alone.
void DownloadManager::Core::requeueAfterBackoff(const std::string& trackID, const std::string& message) {
    const auto row = store_.download(trackID);
    if (!row || row->state != DownloadState::paused || row->error != message) {
        return;
    }
    if (store_.moveDownload(trackID, DownloadState::paused, DownloadState::queued)) {
        pump();
    }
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
    for (const std::string& trackID : trackIDs) {
        core_->remove(trackID);
    }
}

void DownloadManager::pump() {
    core_->pump();
}

} // namespace lyrelle
