#pragma once

#include "Audio/ByteSource.hpp"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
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

// The whole content of a file.
std::vector<std::uint8_t> readFileBytes(const std::filesystem::path& path);

} // namespace lyrelle::test
