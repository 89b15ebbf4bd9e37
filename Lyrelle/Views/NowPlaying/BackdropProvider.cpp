/*
 * Answers QML's image requests by decoding the percent-encoded id into a cache key and returning
 * the image stored there, or a null one when absent.
 */
#include "Views/NowPlaying/BackdropProvider.hpp"

#include "Views/NowPlaying/BackdropCache.hpp"

#include <QUrl>

namespace lyrelle {

BackdropProvider::BackdropProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QImage BackdropProvider::requestImage(const QString& id, QSize* size, const QSize& /*requestedSize*/) {
    const QImage image = BackdropCache::shared().image(QUrl::fromPercentEncoding(id.toUtf8()));
    if (size) {
        *size = image.size();
    }
    return image;
}

} // namespace lyrelle
