/*
 * Queues each task under the lock before posting its event, so an event finds at least one task
 * waiting.
 */
#include "Model/MainThread.hpp"

namespace lyrelle {

void MainThreadExecutor::post(std::function<void()> task) {
    {
        std::lock_guard lock(pending_->mutex);
        pending_->tasks.push_back(std::move(task));
    }
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [pending = pending_] {
            std::function<void()> next;
            {
                std::lock_guard lock(pending->mutex);
                next = std::move(pending->tasks.front());
                pending->tasks.pop_front();
            }
            // Runs outside the lock, so a task may itself call post.
            next();
        },
        Qt::QueuedConnection);
}

} // namespace lyrelle
