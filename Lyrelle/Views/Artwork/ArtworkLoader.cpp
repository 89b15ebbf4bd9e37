/*
 * Tries the quick sources on the main thread and leaves disk and network to a worker. `load` turns
 * the view's size into two pixel sides and an identity for the run; `run` then either shows its
 * outcome before returning or queues one job. That job may deliver twice, and each delivery is
 * posted back to the main thread, where `show` stores the image and signals.
 */
#include "Views/Artwork/ArtworkLoader.hpp"

#include "Model/ExternalArtwork.hpp"
#include "Model/MainThread.hpp"
#include "Views/Artwork/ArtworkDecoder.hpp"
#include "Views/Artwork/ArtworkFiles.hpp"
#include "Views/Artwork/ArtworkMemoryCache.hpp"
#include "Views/Artwork/ArtworkSizing.hpp"

#include <QThreadPool>

namespace lyrelle {

ArtworkLoader::ArtworkLoader(Sources sources, QObject* parent)
    : QObject(parent), sources_(std::move(sources)) {}

void ArtworkLoader::load(const QString& artworkID, const QString& externalKey, double points, double ratio) {
    const int pixels = ArtworkSizing::pixelSize(points);
    const int drawn = ArtworkSizing::devicePixels(points, ratio);
    // The lambda holds `load`'s arguments and locals by reference, so it may only be called before
    // `load` returns.
    task_.start(ArtworkSizing::taskIdentity(artworkID, externalKey, pixels, drawn),
                [&](const KeyedTask::Run& current) { run(current, artworkID, externalKey, pixels, drawn); });
}

void ArtworkLoader::run(const KeyedTask::Run& run, const QString& artworkID, const QString& externalKey,
                        int pixels, int devicePixels) {
    if (!externalKey.isEmpty()) {
        if (const QImage picture = sources_.external->image(externalKey.toStdString()); !picture.isNull()) {
            show(picture);
            return;
        }
    }
    std::shared_ptr<ArtworkFiles> files = artworkID.isEmpty() ? nullptr : sources_.files();
    if (!files) {
        show(QImage());
        return;
    }
    const QString key = ArtworkSizing::cacheKey(artworkID, pixels, devicePixels);
    if (const QImage cached = sources_.cache.image(key); !cached.isNull()) {
        show(cached);
        return;
    }
    const std::string id = artworkID.toStdString();

    // Back on the main thread, a result counts only while its run is the current one, and while the
    // session it was fetched for is: a session's close empties the cache.
    auto deliver = [guard = QPointer<ArtworkLoader>(this), stop = run.stop, key,
                    generation = sources_.cache.generation()](QImage image, bool cache) {
        postToMain(guard, [stop, key, generation, image = std::move(image), cache](ArtworkLoader& loader) {
            // If the cache's generation was 4 when the run began and a clear made it 5, the image
            // is dropped even though the run was not stopped.
            if (stop.stop_requested() || loader.sources_.cache.generation() != generation) {
                return;
            }
            // An image of another size must stay out of the cache: under this key it would end
            // later loads at the memory lookup, before the exact file is fetched.
            if (cache) {
                loader.sources_.cache.insert(key, image);
            }
            loader.show(image);
        });
    };
    // The job owns copies of all it needs and shares ownership of `files`, so it never touches the
    // loader's members from the worker.
    sources_.pool.start([files = std::move(files), id, pixels, devicePixels, stop = run.stop, deliver] {
        if (stop.stop_requested()) {
            return;
        }
        // Looking at the disk waits for the worker too: a scrolled grid asks for hundreds of files.
        const auto onDisk = files->cachedImageURL(id, pixels);
        const bool exact = onDisk && onDisk == files->fileURL(id, pixels);
        if (onDisk) {
            // A file that does not decode delivers nothing and falls through to `imageURL`, even
            // when it has the exact size.
            if (QImage image = decodeArtwork(*onDisk, devicePixels); !image.isNull()) {
                deliver(std::move(image), exact);
                if (exact) {
                    return;
                }
            }
        }
        if (stop.stop_requested()) {
            return;
        }
        const auto fetched = files->imageURL(id, pixels);
        if (!fetched || stop.stop_requested()) {
            return;
        }
        if (QImage image = decodeArtwork(*fetched, devicePixels); !image.isNull()) {
            deliver(std::move(image), true);
        }
    });
}

void ArtworkLoader::show(const QImage& image) {
    // The placeholder staying is no change.
    if (image.isNull() && image_.isNull()) {
        return;
    }
    image_ = image;
    emit imageChanged();
}

} // namespace lyrelle
