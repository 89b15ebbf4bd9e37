#pragma once

#include <QImage>
#include <QString>
#include <list>
#include <mutex>
#include <utility>

namespace lyrelle {

// The backdrops made so far, by key (an artwork id, or "file:" and the track id of a file opened
// from disk), so that a cover is blurred once however often the panel opens on it. Holds the
// `countLimit` most recently used; a backdrop is small (about 64 KiB).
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
    void insert(const QString& key, const QImage& image);

private:
    std::mutex mutex_;
    // Most recently used first.
    std::list<std::pair<QString, QImage>> entries_;
};

} // namespace lyrelle
