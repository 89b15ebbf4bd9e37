#pragma once

// Internal to LyrelleCore/Storage: the state and work behind DownloadManager, shared by its source
// files (DownloadManager.cpp: lifetime and queue operations; DownloadManagerTransfers.cpp: the pump,
// each transfer's life and the back-offs). The threading contract is DownloadManager's.

#include "Library/DownloadItem.hpp"
#include "Storage/DownloadManager.hpp"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace lyrelle {

// The manager's state and work, shared weakly with the threads it starts; DownloadManager holds it
// for good and forwards every call.
class DownloadManager::Core : public std::enable_shared_from_this<Core> {
public:
    Core(LibraryStore& store, Connectivity& connectivity, StorageManager& storage, Fetch fetch,
         int maxConcurrent, const Clock& clock, const Sleeper& sleeper);

    void startBackoffTimer();
    void shutdown();

    Events events();
    void start();
    void stop();
    bool awaitTransfers(std::chrono::milliseconds limit);
    void awaitTransfers();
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
    // With `keepDone`, a row done once the transfer has ended stays, with its file.
    void remove(std::string_view trackID, bool keepDone = false);
    void removeMany(std::span<const std::string> trackIDs, bool keepDone = false);
    void pump();

private:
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
    // Under the mutex: the transfer no longer holds its track's place, unless another took it since.
    void forget(const Transfer& transfer);
    void idleCheck();
    // Under the mutex: whether every transfer thread has ended.
    bool transfersEnded() const;
    void reapEndedThreads();

    // --- A transfer's life, on its own thread
    static void runTransfer(const std::weak_ptr<Core>& weak, const std::shared_ptr<Transfer>& transfer);
    void noteProgress(const Transfer& transfer, const LiveProgress& progress);
    void finish(const std::shared_ptr<Transfer>& transfer, const std::exception_ptr& failure);
    void settle(const Transfer& transfer, std::optional<StopReason> reason,
                const std::exception_ptr& failure);
    void handleFailure(const std::string& trackID, const std::exception_ptr& failure);
    void threadEnded(std::uint64_t serial);

    // Deletes the row's file, then the row; a file that cannot be deleted keeps its row, with the
    // reason as its error.
    void removeRowAndFile(const DownloadItem& row, bool keepDone);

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
    bool shutDown_ = false;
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

} // namespace lyrelle
