#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace lyrelle {

// Where an object that belongs to one thread runs its work: posting from any thread hands a task
// to the owning thread, which runs tasks one at a time in the order they were posted.
class Executor {
public:
    virtual ~Executor() = default;
    virtual void post(std::function<void()> task) = 0;
};

// An executor whose tasks run only when the test says so, on the test's own thread.
class ManualExecutor final : public Executor {
public:
    void post(std::function<void()> task) override;

    // Runs tasks, including those they post, until none is left; returns how many ran.
    std::size_t runPending();
    std::size_t pendingCount() const;

private:
    mutable std::mutex mutex_;
    std::deque<std::function<void()>> tasks_;
};

} // namespace lyrelle
