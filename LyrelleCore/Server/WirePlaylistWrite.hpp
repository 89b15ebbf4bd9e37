#pragma once

#include "Base/Json.hpp"
#include "Base/Timestamp.hpp"

#include <optional>
#include <string>

namespace lyrelle {

// The answers to playlist writes. The API client decodes an empty successful body as "{}", which
// gives a WireUpdated without time but fails as a WireCreated, for want of "id".

// Answer to creating a playlist.
struct WireCreated {
    std::string id; // the server's id of the new playlist
    std::optional<Timestamp> updatedAt;

    static WireCreated fromJson(const Json& value) {
        return {json::required<std::string>(value, "id"), json::optional<Timestamp>(value, "updatedAt")};
    }
};

// Answer to adding to, renaming or reordering a playlist.
struct WireUpdated {
    std::optional<Timestamp> updatedAt; // the playlist's new change time

    static WireUpdated fromJson(const Json& value) { return {json::optional<Timestamp>(value, "updatedAt")}; }
};

} // namespace lyrelle
