#pragma once

#include <cstdint>

namespace lyrelle {

// Reads up to `count` bytes at `offset` of an open file, retrying interrupted and short reads until
// the count or the end of the file; returns the bytes read. A failing read throws SourceError::io.
std::int64_t readAt(int fd, std::int64_t offset, std::uint8_t* buffer, std::int64_t count);

} // namespace lyrelle
