#pragma once

#include "Audio/ByteSource.hpp"

#include <memory>

namespace lyrelle {

// A FLAC file seen from a frame boundary onward: the base's first headerLength bytes (the stream
// header), then the base from sliceStart. A decoder opens it like any FLAC file; the header is not
// rewritten, so it still describes the whole file, and frame numbers on a slice count from its first
// frame.
//
// Threading: as thread-safe as its base; it keeps no mutable state of its own.
class FLACSliceSource final : public ByteSource {
public:
    // sliceStart is raised to headerLength when below it, and lowered to the base's length when past it.
    FLACSliceSource(std::shared_ptr<ByteSource> base, std::int64_t headerLength, std::int64_t sliceStart);

    const std::shared_ptr<ByteSource>& base() const { return base_; }
    std::int64_t headerLength() const { return headerLength_; }
    std::int64_t sliceStart() const { return sliceStart_; }

    std::int64_t length() const override;
    bool isLocal() const override { return base_->isLocal(); }
    double bufferedFraction() const override { return base_->bufferedFraction(); }
    std::int64_t read(std::int64_t offset, std::uint8_t* buffer, std::int64_t count) override;
    void interruptReads() override { base_->interruptReads(); }
    void resumeReads() override { base_->resumeReads(); }
    // Does nothing: cancelling the base is its owner's business.
    void cancel() override {}

private:
    std::shared_ptr<ByteSource> base_;
    std::int64_t headerLength_;
    std::int64_t sliceStart_;
};

} // namespace lyrelle
