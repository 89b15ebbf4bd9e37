#pragma once

#include "Audio/ByteSource.hpp"

#include <cstdint>
#include <optional>

namespace lyrelle {

// The length in decoded frames of a one-bit audio file as its header records it: the DSD decoders
// give one sample for each byte of a channel (eight one-bit samples), and libavformat reports no
// length for DSF or DSDIFF files. From the DSF format chunk's sample count, or from the size of a
// DSDIFF file's uncompressed "DSD " chunk; nothing for any other file (a DST-compressed one too).
// Errors of the source pass through.
std::optional<std::int64_t> dsdLengthFrames(ByteSource& source, int channels);

} // namespace lyrelle
