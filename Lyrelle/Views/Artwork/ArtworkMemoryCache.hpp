#pragma once

#include <QHash>
#include <QImage>
#include <QString>
#include <cstdint>
#include <list>
#include <utility>

namespace lyrelle {

// The decoded artwork that all artwork views share, by cache key ("<id>-<pixels>@<device pixels>",
// see ArtworkSizing::cacheKey), each picture at the side its views draw. It holds at most
// `countLimit` images and at most `byteBudget` bytes of them, dropping the least recently used
// first: nothing else frees decoded images under memory pressure here. Its keys name no account: it
// is emptied when a session closes, so that no picture of one account shows for the next.
//
// Threading: main thread only.
class ArtworkMemoryCache {
public:
    static constexpr int defaultCountLimit = 600;
    // About 300 covers of the album grid's cards (100 KiB each at one device pixel a point), a dozen
    // screens of it; a quarter of that at twice the density. Scrolled further back, covers are
    // decoded again from their files, off the main thread.
    static constexpr qint64 defaultByteBudget = qint64(32) * 1024 * 1024;

    explicit ArtworkMemoryCache(int countLimit = defaultCountLimit, qint64 byteBudget = defaultByteBudget);
    ArtworkMemoryCache(const ArtworkMemoryCache&) = delete;
    ArtworkMemoryCache& operator=(const ArtworkMemoryCache&) = delete;

    // The process's one cache, made on first use.
    static ArtworkMemoryCache& shared();

    // The image under `key`, now the most recently used; a null image when none.
    QImage image(const QString& key);
    // Keeps `image` under `key`, replacing what was there. A null image, or one larger than the
    // whole budget, is not kept.
    void insert(const QString& key, const QImage& image);

    // Forgets every image. What a load started before makes is neither kept nor shown: see
    // `generation`.
    void clear();
    // Moves on at each clear; a load compares the value it started with before it keeps or shows
    // what it made.
    std::uint64_t generation() const { return generation_; }

    int count() const { return int(index_.size()); }
    qint64 bytes() const { return bytes_; }
    qint64 byteBudget() const { return byteBudget_; }

private:
    using Entries = std::list<std::pair<QString, QImage>>;

    void remove(Entries::iterator entry);

    const int countLimit_;
    const qint64 byteBudget_;
    // Most recently used first.
    Entries entries_;
    QHash<QString, Entries::iterator> index_;
    qint64 bytes_ = 0;
    std::uint64_t generation_ = 0;
};

} // namespace lyrelle
