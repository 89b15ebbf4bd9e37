#pragma once

#include "Audio/ByteSource.hpp"

#include <filesystem>

namespace lyrelle {

// A file on this computer, read with positioned reads.
//
// Threading: no lock and no shared file position; any number of threads may read at once. The length
// is taken once when the file is opened: later growth or shrinking is not noticed.
class LocalFileSource final : public ByteSource {
public:
    // Opens the file read-only. Throws SourceError::io with errno when it cannot be opened or sized.
    explicit LocalFileSource(std::filesystem::path path);
    ~LocalFileSource() override;
    LocalFileSource(const LocalFileSource&) = delete;
    LocalFileSource& operator=(const LocalFileSource&) = delete;

    const std::filesystem::path& path() const { return path_; }

    std::int64_t length() const override { return length_; }
    bool isLocal() const override { return true; }
    double bufferedFraction() const override { return 1.0; }
    std::int64_t read(std::int64_t offset, std::uint8_t* buffer, std::int64_t count) override;
    // A local read never blocks, so there is nothing to interrupt or cancel.
    void interruptReads() override {}
    void resumeReads() override {}
    void cancel() override {}

private:
    int fd_ = -1;
    std::int64_t length_ = 0;
    std::filesystem::path path_;
};

} // namespace lyrelle
