#pragma once

#include <optional>
#include <string_view>

namespace lyrelle {

// Where a track plays from. Each case is stored by its text.
enum class SourceKind {
    local,  // a downloaded original in the library folder
    cache,  // a complete copy in the stream cache
    stream, // a progressive stream from the server
    file,   // an audio file opened from disk
};

std::string_view text(SourceKind kind);
std::optional<SourceKind> sourceKindFromText(std::string_view text);

} // namespace lyrelle
