#pragma once

#include "Library/Track.hpp"

#include <functional>
#include <string>
#include <unordered_map>

namespace lyrelle {

// Whether tracks are playable from this computer, asked of `check` once per track id until
// `invalidate`, so that drawing a row again looks at the disk no more. The owner invalidates it when
// the library or the downloads change.
//
// Threading: the thread that owns it (the main thread for the views).
class OfflineAvailabilityCache {
public:
    using Check = std::function<bool(const Track&)>;

    // Replaces the check and forgets every answer; no check: nothing is available.
    void setCheck(Check check);
    bool isAvailable(const Track& track);
    void invalidate() { answers_.clear(); }

private:
    Check check_;
    std::unordered_map<std::string, bool> answers_;
};

} // namespace lyrelle
