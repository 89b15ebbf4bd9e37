#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lyrelle {

// A fixed number of threads that take posted tasks in the order they were posted and run them, as
// many at a time as there are threads.
//
// Threading: post may be called from any thread. Tasks must not throw. The destructor runs the tasks
// still waiting, then joins the threads: an owner whose tasks block stops them first (a stop token
// they watch), so that they end soon.
class WorkerPool {
public:
    // `name` names the threads (cut to the system's 15 bytes).
    WorkerPool(const std::string& name, std::size_t threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void post(std::function<void()> task);

private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_; // guarded by mutex_
    bool closing_ = false;                    // guarded by mutex_
    std::vector<std::thread> threads_;
};

} // namespace lyrelle
