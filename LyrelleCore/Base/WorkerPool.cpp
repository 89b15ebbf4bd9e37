/*
 * Threads share one deque under a mutex; each takes the front task and runs it unlocked, so tasks
 * may overlap and may post more.
 */
#include "Base/WorkerPool.hpp"

#include <pthread.h>

namespace lyrelle {

WorkerPool::WorkerPool(const std::string& name, std::size_t threads) {
    const std::string shortName = name.substr(0, 15);
    threads_.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i) {
        threads_.emplace_back([this] { run(); });
        pthread_setname_np(threads_.back().native_handle(), shortName.c_str());
    }
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex so that no thread can miss it between testing the condition and
        // starting to wait.
        closing_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) {
        thread.join();
    }
}

void WorkerPool::post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void WorkerPool::run() {
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [&] { return closing_ || !tasks_.empty(); });
        // An empty deque after the wait means closing_ is set; waiting tasks are run before a
        // thread leaves.
        if (tasks_.empty()) {
            return;
        }
        const std::function<void()> task = std::move(tasks_.front());
        tasks_.pop_front();
        lock.unlock();
        task();
        lock.lock();
    }
}

} // namespace lyrelle
