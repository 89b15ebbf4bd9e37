#pragma once

#include "Base/Json.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace lyrelle {

// A tag edit for several tracks at once: only the fields that are present change.
struct TrackPatch {
    std::optional<std::string> title = std::nullopt;
    std::optional<std::string> artist = std::nullopt;
    std::optional<std::string> album = std::nullopt;
    std::optional<std::string> albumArtist = std::nullopt;
    std::optional<std::string> genre = std::nullopt;
    std::optional<std::int64_t> trackNo = std::nullopt;
    std::optional<std::int64_t> discNo = std::nullopt;
    std::optional<std::int64_t> year = std::nullopt;

    // The present fields under their own names; an absent one is left out, never sent as null.
    Json jsonObject() const;
    bool isEmpty() const;

    friend bool operator==(const TrackPatch&, const TrackPatch&) = default;
};

} // namespace lyrelle
