#pragma once

#include "Audio/ByteSource.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

namespace lyrelle::test {

// Bytes held in memory.
class MemorySource : public ByteSource {
public:
    explicit MemorySource(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

    std::int64_t length() const override { return std::int64_t(bytes_.size()); }
    bool isLocal() const override { return true; }
    double bufferedFraction() const override { return 1.0; }
    std::int64_t read(std::int64_t offset, std::uint8_t* buffer, std::int64_t count) override;
    void interruptReads() override {}
    void resumeReads() override {}
    void cancel() override {}

private:
    std::vector<std::uint8_t> bytes_;
};

// Wraps a source, counts its reads and bytes, and can be told to throw from a read: the error given
// is thrown by every read that reaches past failFrom (bytes before it still read normally).
class ProbeSource : public ByteSource {
public:
    explicit ProbeSource(std::shared_ptr<ByteSource> base) : base_(std::move(base)) {}

    int reads() const { return reads_; }
    std::int64_t bytesRead() const { return bytesRead_; }
    void resetCounts() { reads_ = 0, bytesRead_ = 0; }
    void failFrom(std::int64_t offset, std::exception_ptr error) {
        failFrom_ = offset, error_ = std::move(error);
    }
    void heal() { error_ = nullptr; }

    std::int64_t length() const override { return base_->length(); }
    bool isLocal() const override { return base_->isLocal(); }
    double bufferedFraction() const override { return base_->bufferedFraction(); }
    std::int64_t read(std::int64_t offset, std::uint8_t* buffer, std::int64_t count) override;
    void interruptReads() override { base_->interruptReads(); }
    void resumeReads() override { base_->resumeReads(); }
    void cancel() override { base_->cancel(); }

private:
    std::shared_ptr<ByteSource> base_;
    int reads_ = 0;
    std::int64_t bytesRead_ = 0;
    std::int64_t failFrom_ = 0;
    std::exception_ptr error_;
};

// Wraps a source and holds back every read that reaches past `holdFrom`, as a stream whose bytes have
// not arrived yet: the read waits until the test releases the bytes or fails the reads, and an
// interrupt or a cancel ends the wait as the progressive source's do. `waitUntilHeld` returns once a
// read waits there, so that a test knows its reader is blocked without sleeping.
class HeldSource : public ByteSource {
public:
    explicit HeldSource(std::shared_ptr<ByteSource> base, std::int64_t holdFrom = 0)
        : base_(std::move(base)), holdFrom_(holdFrom) {}

    // Reads past the hold go through from now on.
    void release();
    // Reads waiting past the hold, and every later one, throw `error`.
    void fail(std::exception_ptr error);
    // True once a read waits at the hold; false when none did within `limit` (only a fault waits that
    // long).
    bool waitUntilHeld(std::chrono::seconds limit = std::chrono::seconds(60));
    bool isWaiting() const;
    bool wasCancelled() const;

    std::int64_t length() const override { return base_->length(); }
    bool isLocal() const override { return base_->isLocal(); }
    double bufferedFraction() const override { return base_->bufferedFraction(); }
    std::int64_t read(std::int64_t offset, std::uint8_t* buffer, std::int64_t count) override;
    void interruptReads() override;
    void resumeReads() override;
    void cancel() override;

private:
    std::shared_ptr<ByteSource> base_;
    const std::int64_t holdFrom_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool released_ = false;
    bool interrupted_ = false;
    bool cancelled_ = false;
    int waiting_ = 0;
    std::exception_ptr failure_;
};

// The whole content of a file.
std::vector<std::uint8_t> readFileBytes(const std::filesystem::path& path);

} // namespace lyrelle::test
