/*
 * Joins two ranges of the base into one continuous stream by translating offsets, without copying
 * or caching bytes.
 */
#include "Audio/FLACSliceSource.hpp"

#include <algorithm>

namespace lyrelle {

FLACSliceSource::FLACSliceSource(std::shared_ptr<ByteSource> base, std::int64_t headerLength,
                                 std::int64_t sliceStart)
    : base_(std::move(base)), headerLength_(std::max<std::int64_t>(headerLength, 0)),
      sliceStart_(std::max(headerLength_, sliceStart)) {
    // A start past the end of the base would give a negative length.
    sliceStart_ = std::max(headerLength_, std::min(sliceStart_, base_->length()));
}

std::int64_t FLACSliceSource::length() const {
    return std::max<std::int64_t>(headerLength_ + (base_->length() - sliceStart_), 0);
}

std::int64_t FLACSliceSource::read(std::int64_t offset, std::uint8_t* buffer, std::int64_t count) {
    if (count < 1 || offset < 0) {
        return 0;
    }
    std::int64_t got = 0;
    if (offset < headerLength_) {
        const std::int64_t wanted = std::min(headerLength_ - offset, count);
        got = base_->read(offset, buffer, wanted);
        // A short header read is returned as it is: going on with slice bytes would close the gap
        // and shift everything after it.
        if (got == count || got < wanted) {
            return got;
        }
    }
    // With a header of 100 and a slice at 1000, reading 30 bytes at 90 takes 10 from 90, then 20
    // from 1000.
    return got + base_->read(sliceStart_ + (offset + got - headerLength_), buffer + got, count - got);
}

} // namespace lyrelle
