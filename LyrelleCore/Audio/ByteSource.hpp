#pragma once

#include <cstdint>
#include <memory>

namespace lyrelle {

// Random-access bytes that every audio reader works on: a local file, a file being fetched over HTTP
// into a cache file, or a FLAC file seen from a frame boundary onward.
//
// Threading: sources are shared (deck, decoder, slices) through std::shared_ptr. `read` may run on any
// thread and may block (a progressive source waits for its bytes); every other operation returns at
// once and may be called from any thread, also while a read is blocked.
class ByteSource {
public:
    virtual ~ByteSource() = default;

    // Total size in bytes.
    virtual std::int64_t length() const = 0;
    // True for a file on this computer; a progressive source answers false even once complete.
    virtual bool isLocal() const = 0;
    // Share of the bytes already present, 0 to 1.
    virtual double bufferedFraction() const = 0;
    // Copies up to count bytes from offset into buffer and returns how many were copied. Fewer than
    // count only at the end of the source; 0 at or past the end or when count < 1; never negative.
    // Failures are thrown (SourceError, or what the source passes through).
    virtual std::int64_t read(std::int64_t offset, std::uint8_t* buffer, std::int64_t count) = 0;
    // Makes a blocked read, and every later read, fail with SourceError::interrupted until resumeReads.
    virtual void interruptReads() = 0;
    virtual void resumeReads() = 0;
    // Ends the source for good: background fetching stops, what was received stays.
    virtual void cancel() = 0;
};

} // namespace lyrelle
