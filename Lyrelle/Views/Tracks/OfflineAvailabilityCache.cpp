/*
 * Remembers one answer per track id, running the check only when the id is newly inserted; without
 * a check it stores nothing.
 */
#include "Views/Tracks/OfflineAvailabilityCache.hpp"

namespace lyrelle {

void OfflineAvailabilityCache::setCheck(Check check) {
    check_ = std::move(check);
    invalidate();
}

bool OfflineAvailabilityCache::isAvailable(const Track& track) {
    if (!check_) {
        return false;
    }
    const auto [at, added] = answers_.try_emplace(track.id, false);
    if (added) {
        at->second = check_(track);
    }
    return at->second;
}

} // namespace lyrelle
