// Usage figures of an account's storage, and the upkeep of its two caches.
#include "Storage/Directory.hpp"
#include "Storage/StorageManager.hpp"
#include "Storage/StreamCachePruning.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>

namespace lyrelle {
namespace fs = std::filesystem;
namespace {

// Takes ownership of `folder`, an open directory descriptor.
std::int64_t sizeBelow(int folder) {
    // fdopendir takes the descriptor over only when it succeeds, so the failure branch has to
    // close it; after that it belongs to the stream and dirfd merely borrows it.
    const Directory stream(::fdopendir(folder));
    if (!stream) {
        ::close(folder);
        return 0;
    }
    const int at = ::dirfd(stream.get());
    std::int64_t total = 0;
    while (const dirent* entry = nextEntry(stream.get())) {
        struct stat info;
        // Links are not followed, so a link counts nothing and cannot lead the walk out of the
        // folder or round in a circle.
        if (::fstatat(at, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        if (S_ISREG(info.st_mode)) {
            total += info.st_size;
        } else if (S_ISDIR(info.st_mode)) {
            // O_NOFOLLOW covers an entry swapped for a link since fstatat; a child that cannot be
            // opened counts 0.
            const int child = ::openat(at, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0) {
                total += sizeBelow(child);
            }
        }
    }
    return total;
}

CacheEntry::Time timeOf(const statx_timestamp& stamp) {
    // Nanoseconds count forward even before 1970: -1 s and 750000000 ns give -0.25 s.
    return CacheEntry::Time(std::chrono::seconds(stamp.tv_sec) + std::chrono::nanoseconds(stamp.tv_nsec));
}

// The top level of the stream cache with what trimming needs of each entry; entries that cannot be
// read are left out. None when the folder cannot be listed to the end.
std::optional<std::vector<CacheEntry>> cacheEntries(const fs::path& folder) {
    const Directory stream(::opendir(folder.c_str()));
    if (!stream) {
        return std::nullopt;
    }
    const int at = ::dirfd(stream.get());
    std::vector<CacheEntry> entries;
    while (const dirent* entry = nextEntry(stream.get())) {
        struct statx info;
        if (::statx(at, entry->d_name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                    STATX_TYPE | STATX_SIZE | STATX_ATIME | STATX_MTIME, &info) != 0) {
            continue;
        }
        // Added before the mask is read: a folder, or a file without a known size, stays listed
        // with size 0 and can still be chosen for deletion.
        CacheEntry& cached = entries.emplace_back(CacheEntry{.name = entry->d_name});
        if ((info.stx_mask & STATX_TYPE) && S_ISREG(info.stx_mode) && (info.stx_mask & STATX_SIZE)) {
            cached.size = static_cast<std::int64_t>(info.stx_size);
        }
        // Some file systems keep no access time; statx then leaves the bit out of the mask.
        if (info.stx_mask & STATX_ATIME) {
            cached.accessed = timeOf(info.stx_atime);
        }
        if (info.stx_mask & STATX_MTIME) {
            cached.modified = timeOf(info.stx_mtime);
        }
    }
    // The loop ends on null both at the end of the folder and on a read error; errno tells them
    // apart.
    if (errno != 0) {
        return std::nullopt;
    }
    return entries;
}

} // namespace

StorageUsage StorageManager::usage(std::int64_t downloadedBytes) const {
    // Read once, so the library's figures describe one folder even when moveLibrary switches root_
    // meanwhile.
    const fs::path base = root();
    return StorageUsage{
        .libraryRoot = base,
        .rootAvailable = ownsLibrary(base),
        .downloadedBytes = downloadedBytes,
        .partialBytes = folderSize(partialFolder(base)),
        .streamCacheBytes = folderSize(streamCacheDirectory()),
        .artworkBytes = folderSize(artworkDirectory()),
        .freeBytes = volumeFreeSpace(base),
        .volumeName = volumes_.volumeName(base),
    };
}

// A folder that is missing or cannot be opened counts 0. Unlike the entries below it, the folder
// itself may be a link.
std::int64_t StorageManager::folderSize(const fs::path& folder) {
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return descriptor < 0 ? 0 : sizeBelow(descriptor);
}

void StorageManager::clearFolder(std::string_view name) const {
    const fs::path folder = dataDirectory_ / name;
    // The folder itself stays. Names are listed first, so an entry created later survives, and one
    // that cannot be deleted does not stop the rest.
    for (const std::string& entry : folderNames(folder).value_or(std::vector<std::string>{})) {
        std::error_code ignored;
        fs::remove_all(folder / entry, ignored);
    }
}

void StorageManager::clearStreamCache() const {
    clearFolder(streamCacheName);
}

void StorageManager::clearArtwork() const {
    clearFolder(artworkName);
}

void StorageManager::pruneStreamCache(std::int64_t limit, const std::set<std::string>& keptPrefixes) const {
    const fs::path folder = streamCacheDirectory();
    auto entries = cacheEntries(folder);
    // Trimming from a partial list would start from too small a total, so nothing is deleted.
    if (!entries) {
        return;
    }
    // Freed sizes are assumed, not measured: when a deletion fails, no other entry is taken in its
    // place.
    for (const std::string& name : namesToPrune(std::move(*entries), limit, keptPrefixes)) {
        std::error_code ignored;
        fs::remove_all(folder / name, ignored);
    }
}

} // namespace lyrelle
