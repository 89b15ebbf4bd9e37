#pragma once

#include <QImage>
#include <QString>
#include <cstdint>
#include <list>
#include <mutex>
#include <utility>

namespace lyrelle {

// The backdrops made so far, by key (an artwork id, or "file:" and the track id of a file opened
// from disk), so that a cover is blurred once however often the panel opens on it. Holds the
// `countLimit` most recently used; a backdrop is small (about 64 KiB). Its keys name no account: it
// is emptied when a session closes, so that no cover of one account shows for the next.
//
// Threading: any thread; the makers write on workers, the image provider reads on QML's image
// threads. One mutex guards the entries.
class BackdropCache {
public:
    static constexpr int countLimit = 32;

    // The process's one cache.
    static BackdropCache& shared();

    // The backdrop under `key`, now the most recently used; a null image when none.
    QImage image(const QString& key);
    // Keeps `image` unless the cache was emptied since `generation` was read: a backdrop made for a
    // session that closed meanwhile. Whether it was kept.
    bool insert(const QString& key, const QImage& image, std::uint64_t generation);

    // Forgets every backdrop, and refuses those being made.
    void clear();
    // Moves on at each clear; a maker reads it before it starts.
    std::uint64_t generation() const;

private:
    mutable std::mutex mutex_;
    // Most recently used first.
    std::list<std::pair<QString, QImage>> entries_;
    std::uint64_t generation_ = 0;
};

} // namespace lyrelle
