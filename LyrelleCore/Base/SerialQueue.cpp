/*
 * Posting stores a task in a map keyed by deadline and sequence number, and a single thread loops
 * over the smallest key, waiting until it is due and running it with the mutex released. The map
 * and the counter are shared under that mutex.
 */
#include "Base/SerialQueue.hpp"

#include <pthread.h>

namespace lyrelle {

SerialQueue::SerialQueue(std::string name) : name_(std::move(name)) {
    thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
    // Thread names are limited to 15 bytes; keep the end, which tells queues apart ("decode.a").
    const std::string shortName = name_.size() > 15 ? name_.substr(name_.size() - 15) : name_;
    pthread_setname_np(thread_.native_handle(), shortName.c_str());
}

SerialQueue::~SerialQueue() {
    // The stop request ends either wait in run; thread_, declared last, is then joined before the
    // map and mutex are destroyed.
    thread_.request_stop();
    wake_.notify_all();
}

void SerialQueue::post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.emplace(std::pair{Clock::time_point::min(), nextSequence_++}, std::move(task));
    }
    wake_.notify_all();
}

void SerialQueue::postAfter(Clock::duration delay, std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.emplace(std::pair{Clock::now() + delay, nextSequence_++}, std::move(task));
    }
    wake_.notify_all();
}

bool SerialQueue::drain(std::chrono::milliseconds timeout) {
    if (isCurrent()) {
        return false;
    }
    // Shared ownership keeps the promise alive for the posted task when the wait times out and
    // drain returns first.
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    post([done] { done->set_value(); });
    return finished.wait_for(timeout) == std::future_status::ready;
}

void SerialQueue::run(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    while (!stop.stop_requested()) {
        if (tasks_.empty()) {
            wake_.wait(lock, stop, [&] { return !tasks_.empty(); });
            continue;
        }
        const auto first = tasks_.begin();
        const auto deadline = first->first.first;
        if (deadline > Clock::now()) {
            // Wakes early when a task with an earlier deadline arrives; the map cannot be empty
            // here, since only this thread erases.
            wake_.wait_until(lock, stop, deadline, [&] { return tasks_.begin()->first.first < deadline; });
            continue;
        }
        auto task = std::move(first->second);
        tasks_.erase(first);
        lock.unlock();
        task();
        lock.lock();
    }
}

} // namespace lyrelle
