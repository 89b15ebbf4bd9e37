#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace lyrelle {

// What one account's files take on disk, as the storage settings and the downloads window show it.
struct StorageUsage {
    std::filesystem::path libraryRoot{};
    // The library folder carries its marker.
    bool rootAvailable = false;
    // As the local store records the completed downloads; not measured on disk.
    std::int64_t downloadedBytes = 0;
    std::int64_t partialBytes = 0;
    std::int64_t streamCacheBytes = 0;
    std::int64_t artworkBytes = 0;
    // On the volume of the library folder, or of its nearest existing ancestor.
    std::int64_t freeBytes = 0;
    // The name of the library folder's volume; empty when the file system cannot tell.
    std::string volumeName{};

    bool operator==(const StorageUsage&) const = default;
};

} // namespace lyrelle
