/*
 * Keeps images in a list ordered by use, with a hash from key to list position, so that lookup and
 * eviction need no search through the list.
 */
#include "Views/Artwork/ArtworkMemoryCache.hpp"

namespace lyrelle {

ArtworkMemoryCache::ArtworkMemoryCache(int countLimit, qint64 byteBudget)
    : countLimit_(countLimit), byteBudget_(byteBudget) {}

ArtworkMemoryCache& ArtworkMemoryCache::shared() {
    static ArtworkMemoryCache cache;
    return cache;
}

QImage ArtworkMemoryCache::image(const QString& key) {
    const auto found = index_.constFind(key);
    if (found == index_.constEnd()) {
        return {};
    }
    // Splicing moves the node without invalidating its iterator, so the position held in `index_`
    // stays right.
    entries_.splice(entries_.begin(), entries_, *found);
    return entries_.front().second;
}

void ArtworkMemoryCache::insert(const QString& key, const QImage& image) {
    if (const auto found = index_.constFind(key); found != index_.constEnd()) {
        remove(*found);
    }
    const qint64 cost = image.sizeInBytes();
    if (image.isNull() || cost > byteBudget_ || countLimit_ <= 0) {
        return;
    }
    // Ends with room for the image: its cost is within the budget, and an empty list counts 0
    // bytes.
    while (!entries_.empty() && (count() >= countLimit_ || bytes_ + cost > byteBudget_)) {
        remove(std::prev(entries_.end()));
    }
    entries_.emplace_front(key, image);
    index_.insert(key, entries_.begin());
    bytes_ += cost;
}

void ArtworkMemoryCache::clear() {
    entries_.clear();
    index_.clear();
    bytes_ = 0;
    ++generation_;
}

void ArtworkMemoryCache::remove(Entries::iterator entry) {
    // The size and key are read before `erase` destroys them.
    bytes_ -= entry->second.sizeInBytes();
    index_.remove(entry->first);
    entries_.erase(entry);
}

} // namespace lyrelle
