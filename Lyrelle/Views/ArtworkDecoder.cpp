/*
 * Reads an artwork file into a premultiplied image, shrinking a much larger picture while
 * decoding; an unreadable, empty or oversized file gives a null image.
 */
#include "Views/ArtworkDecoder.hpp"

#include <QCoreApplication>
#include <QImageReader>
#include <QThread>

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
    const int shorter = std::min(stored.width(), stored.height());
    // Up to twice the wanted side the picture is decoded whole. For 320 pixels, 3000 by 2000 is
    // read as 480 by 320, the shorter side meeting the target, while 600 by 600 stays as it is.
    if (shorter > 2 * pixels) {
        reader.setScaledSize(stored.scaled(pixels, pixels, Qt::KeepAspectRatioByExpanding));
    }
    QImage image = reader.read();
    if (image.isNull()) {
        return {};
    }
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace lyrelle
