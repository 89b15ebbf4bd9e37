/*
 * Keeps finished images in a list ordered by use, under one mutex. Lookups and inserts put their
 * entry at the front, so the back is the one to drop. A maker reads generation() before its work
 * and passes it to insert(), which refuses the image if clear() ran in between.
 */
#include "Views/NowPlaying/BackdropCache.hpp"

#include <algorithm>

namespace lyrelle {

BackdropCache& BackdropCache::shared() {
    static BackdropCache cache;
    return cache;
}

QImage BackdropCache::image(const QString& key) {
    const std::lock_guard lock(mutex_);
    const auto found =
        std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.first == key; });
    if (found == entries_.end()) {
        return {};
    }
    // Relinks the node without copying it, so `found` stays valid for the return.
    entries_.splice(entries_.begin(), entries_, found);
    return found->second;
}

bool BackdropCache::insert(const QString& key, const QImage& image, std::uint64_t generation) {
    if (image.isNull()) {
        return false;
    }
    const std::lock_guard lock(mutex_);
    if (generation != generation_) {
        return false;
    }
    // Removing the old entry first keeps each key unique in the list.
    std::erase_if(entries_, [&](const auto& e) { return e.first == key; });
    entries_.emplace_front(key, image);
    if (entries_.size() > std::size_t(countLimit)) {
        entries_.pop_back();
    }
    return true;
}

void BackdropCache::clear() {
    const std::lock_guard lock(mutex_);
    entries_.clear();
    // Raised under the lock that empties the list, so insert() never sees one without the other.
    ++generation_;
}

std::uint64_t BackdropCache::generation() const {
    const std::lock_guard lock(mutex_);
    return generation_;
}

} // namespace lyrelle
