#pragma once

#include "Model/KeyedTask.hpp"

#include <QImage>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QThreadPool;

namespace lyrelle {

class ArtworkFiles;
class ArtworkMemoryCache;
class ExternalArtwork;

// Finds the image one artwork view shows, first hit wins: the picture of a file opened from disk
// (never cached), the memory cache, the account's file on disk, a fetch from the server. An image of
// another size found on disk shows at once while the exact size is fetched. A run never clears what
// is shown, except when there is neither an external picture nor an id and a session: then the
// placeholder shows. Every failure is silent.
//
// Pictures from files are decoded at the side the view is drawn at in device pixels, and cached so:
// a view drawn larger decodes its own. A run is keyed by ArtworkSizing::taskIdentity: loading again
// with the same identity starts nothing; a new identity cancels the running run, whose late results
// are neither shown nor cached. Nor are those of a run that started before the cache was emptied,
// as it is when a session closes.
//
// Threading: main thread; files are looked up on disk, decoded and fetched on `pool`. The memory
// cache is read and written on the main thread only. Destroying the loader cancels its run; a worker
// still busy for it finishes its fetch and drops the result.
class ArtworkLoader final : public QObject {
    Q_OBJECT

public:
    struct Sources {
        // The pictures of opened files, by track id.
        std::shared_ptr<const ExternalArtwork> external;
        // The open session's artwork files; null without a session.
        std::function<std::shared_ptr<ArtworkFiles>()> files;
        ArtworkMemoryCache& cache;
        QThreadPool& pool;
    };

    explicit ArtworkLoader(Sources sources, QObject* parent = nullptr);

    // Loads for a view of `points` points at `ratio` device pixels a point; an empty id or key stands
    // for none.
    void load(const QString& artworkID, const QString& externalKey, double points, double ratio);

    // Null while the placeholder shows.
    const QImage& image() const { return image_; }

signals:
    void imageChanged();

private:
    void run(const KeyedTask::Run& run, const QString& artworkID, const QString& externalKey, int pixels,
             int devicePixels);
    void show(const QImage& image);

    Sources sources_;
    QImage image_;
    KeyedTask task_;
};

} // namespace lyrelle
