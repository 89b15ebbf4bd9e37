#pragma once

#include "Base/Executor.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

namespace lyrelle {

// A named thread that runs tasks one at a time: immediate tasks in the order they were posted,
// delayed tasks when their steady-clock deadline has come.
//
// Threading: every member may be called from any thread. Tasks run on the queue's own thread and
// must not throw (an escaping exception ends the process, as on any thread). The destructor lets
// the running task finish, drops the tasks still waiting and joins the thread.
class SerialQueue final : public Executor {
public:
    using Clock = std::chrono::steady_clock;

    explicit SerialQueue(std::string name);
    ~SerialQueue() override;
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& name() const { return name_; }

    void post(std::function<void()> task) override;
    void postAfter(Clock::duration delay, std::function<void()> task);

    // Waits until every task posted before this call has run; false when `timeout` passed first.
    // Called from the queue's own thread it cannot wait for itself and returns false.
    bool drain(std::chrono::milliseconds timeout);

    bool isCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }

    // Runs `work` on the queue and returns its result (or rethrows its exception); on the queue's
    // own thread it runs inline.
    template <class Work> auto sync(Work work) -> std::invoke_result_t<Work> {
        if (isCurrent()) {
            return work();
        }
        std::packaged_task<std::invoke_result_t<Work>()> task(std::move(work));
        auto result = task.get_future();
        post([&task] { task(); });
        return result.get();
    }

private:
    void run(std::stop_token stop);

    std::string name_;
    std::mutex mutex_;
    std::condition_variable_any wake_;
    // Ordered by deadline, then by posting order; immediate tasks have the earliest possible deadline.
    std::map<std::pair<Clock::time_point, std::uint64_t>, std::function<void()>> tasks_;
    std::uint64_t nextSequence_ = 0;
    std::jthread thread_;
};

} // namespace lyrelle
