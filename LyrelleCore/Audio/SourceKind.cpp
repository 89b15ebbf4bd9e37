/*
 * Maps each source kind to its text and back; the reverse lookup compares against the forward
 * mapping, so the spellings live in one switch.
 */
#include "Audio/SourceKind.hpp"

namespace lyrelle {

std::string_view text(SourceKind kind) {
    switch (kind) {
    case SourceKind::local:
        return "local";
    case SourceKind::cache:
        return "cache";
    case SourceKind::stream:
        return "stream";
    case SourceKind::file:
        return "file";
    }
    return "stream";
}

std::optional<SourceKind> sourceKindFromText(std::string_view text) {
    // A kind left out of this list would still have a text but could not be read back.
    for (const auto kind : {SourceKind::local, SourceKind::cache, SourceKind::stream, SourceKind::file}) {
        if (lyrelle::text(kind) == text) {
            return kind;
        }
    }
    return std::nullopt;
}

} // namespace lyrelle
