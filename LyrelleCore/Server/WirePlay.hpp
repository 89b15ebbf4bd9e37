#pragma once

#include "Base/Json.hpp"
#include "Base/Timestamp.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace lyrelle {

// One play as "library/history" lists it and as the upload sends it (one object per play under
// "events"). The only server format that is also written.
struct WirePlay {
    std::string id;
    std::string trackId;
    Timestamp playedAt;
    std::int64_t listenedMs = 0;
    bool completed = false;
    std::string source;

    static WirePlay fromJson(const Json& value);
    // All six keys, "playedAt" in the `iso` form.
    Json toJson() const;
};

// A page of the play history.
struct WirePlayPage {
    std::vector<WirePlay> items;
    std::int64_t total = 0; // plays on the server

    static WirePlayPage fromJson(const Json& value);
};

} // namespace lyrelle
