/*
 * Queues tasks under a mutex and runs them in posting order on the thread that calls runPending.
 */
#include "Base/Executor.hpp"

namespace lyrelle {

void ManualExecutor::post(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
}

std::size_t ManualExecutor::runPending() {
    std::size_t count = 0;
    for (;;) {
        std::function<void()> task;
        {
            // The lock ends before the task runs, so a task can post more work without deadlocking
            // on this non-recursive mutex.
            std::lock_guard lock(mutex_);
            if (tasks_.empty()) {
                return count;
            }
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
        ++count;
    }
}

std::size_t ManualExecutor::pendingCount() const {
    std::lock_guard lock(mutex_);
    return tasks_.size();
}

} // namespace lyrelle
