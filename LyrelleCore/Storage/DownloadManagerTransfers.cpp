#include "Library/LibraryStore.hpp"
#include "Server/APIClient.hpp"
#include "Server/Connectivity.hpp"
#include "Server/TransportError.hpp"
#include "Storage/DownloadFailureVerdict.hpp"
#include "Storage/DownloadManagerCore.hpp"
#include "Storage/StorageManager.hpp"

#include <system_error>

namespace lyrelle {
namespace {

using namespace std::chrono_literals;

constexpr auto progressInterval = 200ms;

} // namespace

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
        // A transfer that could not reach the server marks it unreachable before requeuing its row,
        // so a row read as queued after such a failure is never restarted while that mark stands.
        if (!connectivity_.isOnline()) {
            break;
        }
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
    std::exception_ptr unstarted;
    {
        const std::lock_guard lock(mutex_);
        if (stopped_) {
            // Stopped while the row was being marked: the transfer ends before it begins.
            unstarted = std::make_exception_ptr(CancelledError());
        } else {
            try {
                transferThreads_.emplace(transfer->serial, std::jthread([weak = weak_from_this(), transfer] {
                                             runTransfer(weak, transfer);
                                         }));
                return;
            } catch (const std::system_error&) {
                // No thread to be had: the row fails like a transfer and is retried after a back-off.
                unstarted = std::current_exception();
            }
        }
    }
    finish(transfer, unstarted);
}

void DownloadManager::Core::release(Transfer& transfer) {
    {
        const std::lock_guard lock(mutex_);
        forget(transfer);
        transfer.ended = true;
    }
    transferEnded_.notify_all();
}

void DownloadManager::Core::forget(const Transfer& transfer) {
    const auto found = tasks_.find(transfer.trackID);
    if (found != tasks_.end() && found->second.get() == &transfer) {
        tasks_.erase(found);
        live_.erase(transfer.trackID);
    }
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
        reason = std::exchange(transfer->reason, std::nullopt);
        if (!failure) {
            forget(*transfer);
            // Counted and announced at once: another transfer ending meanwhile may find the queue
            // dry, and its idle event must come after the finished event of every success it counts.
            ++completedSinceIdle_;
            events_.publish(DownloadEvent::finished(transfer->trackID));
        }
    }
    if (failure) {
        // The failed transfer keeps its place until settled: a pump meanwhile would start another
        // before an ended session or an unreachable server holds them all back.
        settle(*transfer, reason, failure);
        const std::lock_guard lock(mutex_);
        forget(*transfer);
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
    if (transfer.stop.stop_requested() || isCancellation(failure)) {
        store_.setDownloadState(trackID, DownloadState::queued, std::nullopt, false);
        return;
    }
    if (APIClient::isOffline(failure)) {
        connectivity_.noteFailure();
        store_.setDownloadState(trackID, DownloadState::queued, std::nullopt, false);
        return;
    }
    if (APIClient::isUnauthenticated(failure)) {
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
    {
        const std::lock_guard lock(mutex_);
        endedThreads_.push_back(serial);
    }
    transferEnded_.notify_all();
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

} // namespace lyrelle
