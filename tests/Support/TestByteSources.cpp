/*
 * Serves bytes from memory, and wraps other sources to count and fail their reads or to hold them
 * back. In the holding source one mutex guards the flags, and one condition variable works both
 * ways: a reader about to wait wakes the test, and a release, failure, interrupt or cancel wakes
 * the reader.
 */
#include "Support/TestByteSources.hpp"

#include "Audio/SourceError.hpp"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace lyrelle::test {

std::int64_t MemorySource::read(std::int64_t offset, std::uint8_t* buffer, std::int64_t count) {
    if (count < 1 || offset < 0 || offset >= length()) {
        return 0;
    }
    const std::int64_t n = std::min(count, length() - offset);
    std::memcpy(buffer, bytes_.data() + offset, std::size_t(n));
    return n;
}

std::int64_t ProbeSource::read(std::int64_t offset, std::uint8_t* buffer, std::int64_t count) {
    ++reads_;
    // Judged by the end asked for, not by what the base would deliver: with failFrom_ at 100, 10
    // bytes from 90 pass and 11 throw.
    if (error_ && offset + count > failFrom_) {
        std::rethrow_exception(error_);
    }
    const std::int64_t got = base_->read(offset, buffer, count);
    bytesRead_ += got;
    return got;
}

void HeldSource::release() {
    const std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
}

void HeldSource::fail(std::exception_ptr error) {
    const std::lock_guard lock(mutex_);
    failure_ = std::move(error);
    changed_.notify_all();
}

bool HeldSource::waitUntilHeld(std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return waiting_ > 0; });
}

bool HeldSource::isWaiting() const {
    const std::lock_guard lock(mutex_);
    return waiting_ > 0;
}

bool HeldSource::wasCancelled() const {
    const std::lock_guard lock(mutex_);
    return cancelled_;
}

std::int64_t HeldSource::read(std::int64_t offset, std::uint8_t* buffer, std::int64_t count) {
    std::unique_lock lock(mutex_);
    const bool held = offset + count > holdFrom_ && !released_;
    if (held) {
        ++waiting_;
        changed_.notify_all();
        // Waiting gives up the mutex, so the test can act meanwhile. A failure set earlier ends
        // the wait at once, which is how later reads fail too.
        changed_.wait(lock, [&] { return released_ || failure_ || interrupted_ || cancelled_; });
        --waiting_;
    }
    if (cancelled_) {
        throw SourceError::cancelled();
    }
    if (interrupted_) {
        throw SourceError::interrupted();
    }
    // Still unreleased here means failure_ ended the wait, so there is an error to rethrow.
    if (held && !released_) {
        std::rethrow_exception(failure_);
    }
    // The base may take long, and `cancel` must not wait for it.
    lock.unlock();
    return base_->read(offset, buffer, count);
}

void HeldSource::interruptReads() {
    const std::lock_guard lock(mutex_);
    interrupted_ = true;
    changed_.notify_all();
}

void HeldSource::resumeReads() {
    const std::lock_guard lock(mutex_);
    interrupted_ = false;
}

void HeldSource::cancel() {
    const std::lock_guard lock(mutex_);
    cancelled_ = true;
    changed_.notify_all();
}

std::vector<std::uint8_t> readFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace lyrelle::test
