#pragma once

#include "Audio/ByteSource.hpp"
#include "Audio/FFmpegHandles.hpp"

#include <cstdint>
#include <exception>
#include <memory>

namespace lyrelle {

// The bridge between FFmpeg's I/O callbacks and a ByteSource. The callbacks run inside FFmpeg's C
// code, so no exception may leave them: an error of the source is stored here and the callback
// reports AVERROR_EXTERNAL; the decoder rethrows the stored error once the FFmpeg call has returned,
// ahead of whatever status FFmpeg made of it.
//
// Threading: used by one thread at a time, the thread of the decoder that owns it.
class SourceIO {
public:
    explicit SourceIO(std::shared_ptr<ByteSource> source);
    SourceIO(const SourceIO&) = delete;
    SourceIO& operator=(const SourceIO&) = delete;

    ByteSource& source() const { return *source_; }

    // A fresh I/O context reading the source from offset 0; replaces (and frees) the previous one,
    // so every input context using it must be closed first.
    AVIOContext* reopen();
    // Clears the error and end-of-file state the context keeps after a failed read, so that the next
    // seek reads again instead of repeating the old failure.
    void resetState();

    void clearError() { error_ = nullptr; }
    bool hasError() const { return error_ != nullptr; }
    // Throws the stored source error, if any.
    void rethrowError() const;

private:
    static int readPacket(void* opaque, std::uint8_t* buffer, int size);
    static std::int64_t seek(void* opaque, std::int64_t offset, int whence);

    std::shared_ptr<ByteSource> source_;
    std::int64_t position_ = 0;
    std::exception_ptr error_;
    ffmpeg::IOContextPtr context_;
};

} // namespace lyrelle
