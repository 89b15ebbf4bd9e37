#pragma once

#include "Platform/PathMonitor.hpp"

#include <mutex>

namespace lyrelle::test {

// A path the test sets by hand; it reports on the test's thread.
class FakePathMonitor final : public PathMonitor {
public:
    void start(Handler handler) override {
        std::lock_guard lock(mutex_);
        handler_ = std::move(handler);
        handler_(satisfied_);
    }
    void stop() override {
        std::lock_guard lock(mutex_);
        handler_ = nullptr;
    }
    void report(bool satisfied) {
        std::lock_guard lock(mutex_);
        satisfied_ = satisfied;
        if (handler_) {
            handler_(satisfied);
        }
    }

private:
    std::mutex mutex_;
    Handler handler_;
    bool satisfied_ = true;
};

} // namespace lyrelle::test
