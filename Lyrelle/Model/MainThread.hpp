#pragma once

#include "Base/Executor.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace lyrelle {

// Runs `work(receiver)` on the main thread's event loop, unless `receiver` is gone by then: a result
// of core work that arrives after teardown is dropped. May be called from any thread while
// `receiver` is still alive (its owner stops the threads that call this before it goes).
template <class Receiver, class Work> void postToMain(Receiver* receiver, Work work) {
    postToMain(QPointer<Receiver>(receiver), std::move(work));
}

// The same with a guard taken earlier on the main thread: any thread may call this, also once the
// receiver is gone.
template <class Receiver, class Work> void postToMain(QPointer<Receiver> guard, Work work) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [guard = std::move(guard), work = std::move(work)]() mutable {
            if (guard) {
                work(*guard);
            }
        },
        Qt::QueuedConnection);
}

// The main thread's event loop as an executor for core objects confined to it.
// Threading: post may be called from any thread; tasks run on the main thread, in the order posted,
// also once the executor is gone.
class MainThreadExecutor final : public Executor {
public:
    void post(std::function<void()> task) override;

private:
    // The tasks travel through a queue of our own rather than inside Qt's events: Qt's queue mutex is
    // invisible to ThreadSanitizer, this one orders a task's captures for it. Each posted event runs
    // the oldest task.
    struct Pending {
        std::mutex mutex;
        std::deque<std::function<void()>> tasks;
    };
    const std::shared_ptr<Pending> pending_ = std::make_shared<Pending>();
};

} // namespace lyrelle
