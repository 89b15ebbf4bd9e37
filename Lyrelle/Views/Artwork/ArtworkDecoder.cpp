#include "Views/Artwork/ArtworkDecoder.hpp"

#include <QCoreApplication>
#include <QImageReader>
#include <QThread>
#include <algorithm>

namespace lyrelle {

QImage decodeArtwork(const std::filesystem::path& file, int pixels) {
    Q_ASSERT_X(!QCoreApplication::instance() ||
                   QThread::currentThread() != QCoreApplication::instance()->thread(),
               "decodeArtwork", "artwork decodes off the main thread");
    QImageReader reader(QString::fromStdString(file.string()));
    reader.setAllocationLimit(allocationLimitMiB);
    const QSize stored = reader.size();
    if (!stored.isValid() || stored.isEmpty()) {
        return {};
    }
    // Four bytes a pixel once decoded; checked here too so that a refusal costs no decoding at all.
    if (qint64(stored.width()) * stored.height() * 4 > qint64(allocationLimitMiB) * 1024 * 1024) {
        return {};
    }
    if (std::min(stored.width(), stored.height()) > pixels) {
        reader.setScaledSize(stored.scaled(pixels, pixels, Qt::KeepAspectRatioByExpanding));
        // A JPEG is decoded at the nearest larger eighth of its size, then scaled the rest of the way:
        // smoothly at a quality this high, in visible steps at a low one.
        reader.setQuality(100);
    }
    QImage image = reader.read();
    if (image.isNull()) {
        return {};
    }
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace lyrelle
