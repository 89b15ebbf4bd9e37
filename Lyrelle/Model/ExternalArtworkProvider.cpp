/*
 * Turns a track id into an image address and back: url encodes the id, requestImage decodes it,
 * looks the picture up and scales it. Both use the same base64 options, so that an id survives the
 * round trip.
 */
#include "Model/ExternalArtworkProvider.hpp"

namespace lyrelle {
namespace {

constexpr auto encoding = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

} // namespace

ExternalArtworkProvider::ExternalArtworkProvider(std::shared_ptr<const ExternalArtwork> artwork)
    : QQuickImageProvider(QQuickImageProvider::Image), artwork_(std::move(artwork)) {}

QString ExternalArtworkProvider::url(const std::string& trackID) {
    return QStringLiteral("image://%1/%2")
        .arg(QLatin1StringView(name),
             QString::fromLatin1(QByteArray::fromStdString(trackID).toBase64(encoding)));
}

QImage ExternalArtworkProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
    // Decoding is strict: a malformed id gives a null image instead of a lookup with a damaged id.
    const auto decoded =
        QByteArray::fromBase64Encoding(id.toLatin1(), encoding | QByteArray::AbortOnBase64DecodingErrors);
    const QImage image = decoded ? artwork_->image(decoded.decoded.toStdString()) : QImage();
    if (size) {
        *size = image.size();
    }
    if (image.isNull()) {
        return image;
    }
    if (requestedSize.width() > 0 && requestedSize.height() > 0) {
        // A 1000×500 picture requested at 200×200 comes out at 200×100; smaller pictures are
        // enlarged.
        return image.scaled(requestedSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    if (requestedSize.width() > 0) {
        return image.scaledToWidth(requestedSize.width(), Qt::SmoothTransformation);
    }
    if (requestedSize.height() > 0) {
        return image.scaledToHeight(requestedSize.height(), Qt::SmoothTransformation);
    }
    return image;
}

} // namespace lyrelle
