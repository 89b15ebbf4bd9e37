/*
 * Parks each sleeping thread on a condition variable until the test lets it go. A sleep takes the
 * next ticket and publishes it as pending; awaitSleep and release wait for that, and release
 * raises the released ticket so that the sleeper's wait ends.
 */
#include "Support/HeldSleeper.hpp"

#include <gtest/gtest.h>

namespace lyrelle::test {

namespace {
constexpr std::chrono::seconds patience{10};
}

bool HeldSleeper::sleep(std::chrono::steady_clock::duration duration, std::stop_token stop) const {
    std::unique_lock lock(mutex_);
    const std::int64_t ticket = ++begun_;
    pending_ = Pending{ticket, duration};
    changed_.notify_all();
    const bool released = changed_.wait(lock, stop, [&] { return released_ >= ticket; });
    // After a stop the sleep is still pending and must be withdrawn; the ticket check spares a
    // newer one.
    if (pending_ && pending_->ticket == ticket) {
        pending_.reset();
    }
    return released;
}

std::chrono::seconds HeldSleeper::awaitSleep() const {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, patience, [&] { return pending_.has_value(); })) {
        ADD_FAILURE() << "no sleep began";
        return std::chrono::seconds{-1};
    }
    return std::chrono::duration_cast<std::chrono::seconds>(pending_->duration);
}

void HeldSleeper::release() {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, patience, [&] { return pending_.has_value(); })) {
        ADD_FAILURE() << "no sleep to release";
        return;
    }
    // The clock moves before the sleeper can wake, so it finds the asked time passed.
    clock_.advance(pending_->duration);
    released_ = pending_->ticket;
    pending_.reset();
    changed_.notify_all();
}

std::int64_t HeldSleeper::sleepCount() const {
    const std::lock_guard lock(mutex_);
    return begun_;
}

} // namespace lyrelle::test
