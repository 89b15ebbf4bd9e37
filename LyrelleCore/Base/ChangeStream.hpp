#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>
#include <vector>

namespace lyrelle {

// A change stream with one queue per subscriber.
//
// Threading: publish, subscribe and close may be called from any thread. A subscriber reads its own
// queue from one thread at a time. Each queue keeps only the newest `keepNewest` values, so a slow
// consumer never holds back the owner. The registry lock is held only to add, drop or list queues,
// never while a consumer runs, so a consumer may call back into the owner.
template <class T> class ChangeStream {
    struct Queue {
        std::mutex mutex;
        std::condition_variable_any ready;
        std::deque<T> values;
        std::size_t keepNewest = 1;
        bool closed = false;

        void push(const T& value) {
            {
                std::lock_guard lock(mutex);
                if (closed) {
                    return;
                }
                values.push_back(value);
                while (values.size() > keepNewest) {
                    values.pop_front();
                }
            }
            ready.notify_all();
        }

        void close() {
            {
                std::lock_guard lock(mutex);
                closed = true;
            }
            ready.notify_all();
        }

        std::optional<T> takeLocked() {
            if (values.empty()) {
                return std::nullopt;
            }
            T value = std::move(values.front());
            values.pop_front();
            return value;
        }
    };

public:
    // The consumer's end. Dropping it ends the subscription; the owner forgets it at its next publish.
    class Subscription {
    public:
        Subscription(Subscription&&) noexcept = default;
        Subscription& operator=(Subscription&&) noexcept = default;
        ~Subscription() {
            if (queue_) {
                queue_->close();
            }
        }

        // Blocks until a value arrives; none once the stream is closed and drained, or when `stop` fires.
        std::optional<T> next(std::stop_token stop = {}) {
            std::unique_lock lock(queue_->mutex);
            queue_->ready.wait(lock, stop, [&] { return !queue_->values.empty() || queue_->closed; });
            return queue_->takeLocked();
        }

        // Like next, giving up after `timeout`.
        std::optional<T> next(std::chrono::milliseconds timeout) {
            std::unique_lock lock(queue_->mutex);
            queue_->ready.wait_for(lock, timeout, [&] { return !queue_->values.empty() || queue_->closed; });
            return queue_->takeLocked();
        }

        std::optional<T> tryNext() {
            std::lock_guard lock(queue_->mutex);
            return queue_->takeLocked();
        }

        bool isClosed() const {
            std::lock_guard lock(queue_->mutex);
            return queue_->closed && queue_->values.empty();
        }

    private:
        friend class ChangeStream;
        explicit Subscription(std::shared_ptr<Queue> queue) : queue_(std::move(queue)) {}
        std::shared_ptr<Queue> queue_;
    };

    ChangeStream() = default;
    ChangeStream(const ChangeStream&) = delete;
    ChangeStream& operator=(const ChangeStream&) = delete;
    ~ChangeStream() { close(); }

    // A new subscriber; `initial`, when given, is its first value (a stream of states starts with the
    // current one).
    Subscription subscribe(std::size_t keepNewest = 1, std::optional<T> initial = std::nullopt) {
        auto queue = std::make_shared<Queue>();
        queue->keepNewest = keepNewest == 0 ? 1 : keepNewest;
        if (initial) {
            queue->values.push_back(std::move(*initial));
        }
        std::lock_guard lock(mutex_);
        if (closed_) {
            queue->closed = true;
        } else {
            queues_.push_back(queue);
        }
        return Subscription(std::move(queue));
    }

    void publish(const T& value) {
        for (const auto& queue : liveQueues()) {
            queue->push(value);
        }
    }

    // Ends every subscription; values already queued can still be read.
    void close() {
        std::vector<std::shared_ptr<Queue>> queues;
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
            queues.swap(queues_);
        }
        for (const auto& queue : queues) {
            queue->close();
        }
    }

    std::size_t subscriberCount() { return liveQueues().size(); }

private:
    // Drops the queues whose consumer went away and returns the others, so that publishing happens
    // outside the registry lock.
    std::vector<std::shared_ptr<Queue>> liveQueues() {
        std::lock_guard lock(mutex_);
        std::erase_if(queues_, [](const std::shared_ptr<Queue>& queue) {
            std::lock_guard queueLock(queue->mutex);
            return queue->closed;
        });
        return queues_;
    }

    std::mutex mutex_;
    std::vector<std::shared_ptr<Queue>> queues_;
    bool closed_ = false;
};

} // namespace lyrelle
