#pragma once

#include "Base/Json.hpp"

#include <cstdint>

namespace lyrelle {

// Catalogue sizes, as the server reports them with each delta page and as the store counts them
// locally; the two are compared to decide whether a full pull is needed.
struct WireCounts {
    std::int64_t artists = 0;
    std::int64_t albums = 0;
    std::int64_t tracks = 0;

    static WireCounts fromJson(const Json& value);

    bool operator==(const WireCounts&) const = default;
};

} // namespace lyrelle
