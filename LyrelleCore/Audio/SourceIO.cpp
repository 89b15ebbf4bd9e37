/*
 * Lets FFmpeg read from a ByteSource through a custom AVIOContext. The context calls `readPacket`
 * and `seek` with this object as `opaque`, and both work on `position_`, the offset of the next
 * source read. No exception may cross FFmpeg's C frames, so the callbacks store it in `error_` and
 * return an error code; `rethrowError` raises it again on the C++ side.
 */
#include "Audio/SourceIO.hpp"

#include <cstdio>
#include <new>

namespace lyrelle {
namespace {

constexpr int bufferSize = 64 * 1024;

} // namespace

SourceIO::SourceIO(std::shared_ptr<ByteSource> source) : source_(std::move(source)) {}

// The context holds `this`, so the object must stay at its address while the context is in use.
AVIOContext* SourceIO::reopen() {
    const ffmpeg::Functions& av = ffmpeg::functions();
    context_.reset();
    position_ = 0;
    auto* buffer = static_cast<unsigned char*>(av.av_malloc(bufferSize));
    if (!buffer) {
        throw std::bad_alloc();
    }
    AVIOContext* context =
        av.avio_alloc_context(buffer, bufferSize, 0, this, &SourceIO::readPacket, nullptr, &SourceIO::seek);
    if (!context) {
        // A failed allocation has not taken over the buffer, so it is freed here.
        av.av_free(buffer);
        throw std::bad_alloc();
    }
    context_.reset(context);
    return context;
}

void SourceIO::resetState() {
    // FFmpeg keeps both flags once set; clearing them lets the same context read again, with
    // `position_` unchanged.
    if (context_) {
        context_->error = 0;
        context_->eof_reached = 0;
    }
}

void SourceIO::rethrowError() const {
    if (error_) {
        std::rethrow_exception(error_);
    }
}

int SourceIO::readPacket(void* opaque, std::uint8_t* buffer, int size) {
    auto& io = *static_cast<SourceIO*>(opaque);
    try {
        const std::int64_t got = io.source_->read(io.position_, buffer, size);
        if (got <= 0) {
            // FFmpeg expects the end of data as AVERROR_EOF, not as a count of 0.
            return AVERROR_EOF;
        }
        io.position_ += got;
        return int(got);
    } catch (...) {
        io.error_ = std::current_exception();
        return AVERROR_EXTERNAL;
    }
}

std::int64_t SourceIO::seek(void* opaque, std::int64_t offset, int whence) {
    auto& io = *static_cast<SourceIO*>(opaque);
    try {
        const std::int64_t length = io.source_->length();
        // A size query, not a move: `position_` stays.
        if (whence & AVSEEK_SIZE) {
            return length;
        }
        std::int64_t target = 0;
        switch (whence & ~AVSEEK_FORCE) {
        case SEEK_SET:
            target = offset;
            break;
        case SEEK_CUR:
            if (__builtin_add_overflow(io.position_, offset, &target)) {
                return AVERROR(EINVAL);
            }
            break;
        case SEEK_END:
            if (__builtin_add_overflow(length, offset, &target)) {
                return AVERROR(EINVAL);
            }
            break;
        default:
            return AVERROR(EINVAL);
        }
        if (target < 0) {
            return AVERROR(EINVAL);
        }
        // With length 1000, SEEK_END and -128 give 872. A target past the end is accepted too, and
        // left to the next read.
        io.position_ = target;
        return target;
    } catch (...) {
        io.error_ = std::current_exception();
        return AVERROR_EXTERNAL;
    }
}

} // namespace lyrelle
