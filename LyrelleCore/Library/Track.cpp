/*
 * Matches the codec name whatever its ASCII case; "DSD64" counts by its prefix.
 */
#include "Library/Track.hpp"

#include "Base/AsciiCase.hpp"

namespace lyrelle {

bool Track::needsCompatRendition() const {
    const std::string lower = asciiLowercased(codec);
    return lower == "vorbis" || lower == "opus" || lower.starts_with("dsd");
}

} // namespace lyrelle
