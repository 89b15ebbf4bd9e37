/*
 * Answers volume questions from a map of mounted folders instead of the system. The volume queries
 * lock the mutex and share one lookup, which consults the real file system only for whether the
 * path exists.
 */
#include "Support/FakeVolumeInfo.hpp"

#include <algorithm>
#include <iterator>

namespace lyrelle::test {
namespace fs = std::filesystem;

void FakeVolumeInfo::mount(const fs::path& folder, Volume volume) {
    std::lock_guard lock(mutex_);
    volumes_[folder.lexically_normal()] = std::move(volume);
}

std::vector<fs::path> FakeVolumeInfo::askedForSpace() const {
    std::lock_guard lock(mutex_);
    return askedForSpace_;
}

// Expects the caller to hold the mutex.
std::optional<FakeVolumeInfo::Volume> FakeVolumeInfo::volumeHolding(const fs::path& path) const {
    std::error_code error;
    if (!fs::exists(path, error)) {
        return std::nullopt;
    }
    const fs::path normal = path.lexically_normal();
    std::optional<Volume> found;
    std::ptrdiff_t foundDepth = -1;
    for (const auto& [folder, volume] : volumes_) {
        // Compares whole path components: a volume on /a/b holds /a/b/c but not /a/bc. With
        // another on /a, the depths are 3 and 2 (the root counts as one), so /a/b wins.
        const auto [end, unused] = std::mismatch(folder.begin(), folder.end(), normal.begin(), normal.end());
        const auto depth = std::distance(folder.begin(), folder.end());
        if (end == folder.end() && depth > foundDepth) {
            found = volume;
            foundDepth = depth;
        }
    }
    return found;
}

std::optional<std::int64_t> FakeVolumeInfo::availableBytes(const fs::path& path) const {
    std::lock_guard lock(mutex_);
    // Noted before the lookup, so paths that do not exist are recorded too.
    askedForSpace_.push_back(path);
    const auto volume = volumeHolding(path);
    return volume ? volume->availableBytes : std::nullopt;
}

std::optional<std::uint64_t> FakeVolumeInfo::volumeID(const fs::path& path) const {
    std::lock_guard lock(mutex_);
    const auto volume = volumeHolding(path);
    return volume ? std::optional(volume->id) : std::nullopt;
}

std::string FakeVolumeInfo::volumeName(const fs::path& path) const {
    std::lock_guard lock(mutex_);
    const auto volume = volumeHolding(path);
    return volume ? volume->name : std::string();
}

} // namespace lyrelle::test
