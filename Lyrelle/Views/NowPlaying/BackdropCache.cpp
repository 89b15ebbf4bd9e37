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
    entries_.splice(entries_.begin(), entries_, found);
    return found->second;
}

void BackdropCache::insert(const QString& key, const QImage& image) {
    if (image.isNull()) {
        return;
    }
    const std::lock_guard lock(mutex_);
    std::erase_if(entries_, [&](const auto& e) { return e.first == key; });
    entries_.emplace_front(key, image);
    if (entries_.size() > std::size_t(countLimit)) {
        entries_.pop_back();
    }
}

} // namespace lyrelle
