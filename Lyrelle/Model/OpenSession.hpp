#pragma once

#include "Base/WorkerPool.hpp"
#include "Session/LibrarySession.hpp"

#include <QObject>
#include <QTimer>
#include <atomic>
#include <memory>
#include <stop_token>
#include <thread>

namespace lyrelle {

// What the application model keeps for the library session it has open: the session, the workers
// that run its blocking calls, the observers of its store and its downloads, and its timers.
//
// Deleting it stops the observers and the timers, and every result of its workers still on its way
// to the main thread is dropped (results are posted guarded by it). It does not close the session:
// closing and draining the workers block, so the model hands `session` and `work` to a worker for
// that.
//
// Threading: main thread, but for the two observer threads, which only post to it.
class OpenSession final : public QObject {
public:
    // Threads of `work`: a sync pass, an account refresh and the loudness analysis may each hold one
    // for long, and store reads and track resolution must not wait behind them.
    static constexpr std::size_t workerCount = 4;

    explicit OpenSession(std::shared_ptr<LibrarySession> opened)
        : session(std::move(opened)), work(std::make_shared<WorkerPool>("lyrelle.session", workerCount)) {}

    const std::shared_ptr<LibrarySession> session;
    // Runs the session's blocking calls: store reads and writes, sync passes, the account refresh,
    // track resolution, the loudness analysis.
    const std::shared_ptr<WorkerPool> work;
    // Runs the commands' store and download work and the playback snapshot's writes one at a time,
    // in the order asked, so that two edits in a row reach the store in that order.
    const std::shared_ptr<WorkerPool> serialWork = std::make_shared<WorkerPool>("lyrelle.commands", 1);
    // Runs the library pages' store reads one at a time, so that reads of superseded loads wait
    // here, where they are dropped, rather than at the store's lock.
    const std::shared_ptr<WorkerPool> pageReads = std::make_shared<WorkerPool>("lyrelle.reads", 1);
    // Stopped at teardown; ends the loudness analysis started when downloads ran dry.
    std::stop_source cancel;
    QTimer periodicSync;
    QTimer storeChangePause;
    // The saved playback was restored; until then nothing may be saved over it.
    bool restored = false;
    // A store-change pass runs or pauses after itself; signals meanwhile ask for one more.
    bool storePassBusy = false;
    bool storeChangedMeanwhile = false;
    // Set by the store observer when it posts a signal, cleared when the main thread takes it, so a
    // burst of signals posts once.
    std::atomic<bool> storeSignalPosted = false;
    // Last, so that they end (stopped and joined) before what they use goes.
    std::jthread storeObserver;
    std::jthread downloadObserver;
};

} // namespace lyrelle
