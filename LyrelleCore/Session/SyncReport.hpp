#pragma once

#include <cstdint>

namespace lyrelle {

// What one sync pass did.
struct SyncReport {
    bool full = false;                  // a full pull completed in this pass
    std::int64_t tracksChanged = 0;     // tracks received in catalogue pages, over every pull of the pass
    std::int64_t removed = 0;           // tombstones received, likewise
    std::int64_t operationsSent = 0;    // pending operations finished by the push
    std::int64_t operationsWaiting = 0; // pending operations still queued after the push and the pulls
    std::int64_t conflicts = 0;         // playlist conflicts met by the push
    std::int64_t playsSent = 0;         // play records sent
    std::int64_t downloadsQueued = 0;   // pinned tracks queued for download

    bool operator==(const SyncReport&) const = default;
};

} // namespace lyrelle
