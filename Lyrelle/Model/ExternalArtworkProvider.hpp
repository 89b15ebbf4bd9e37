#pragma once

#include "Model/ExternalArtwork.hpp"

#include <QQuickImageProvider>
#include <memory>
#include <string>

namespace lyrelle {

// Serves the artwork of audio files opened from disk to the views, at "image://external/" followed by
// the track id in unpadded base64url, so that no character of a path needs escaping in the address.
//
// Threading: QML calls requestImage on its image loading threads; the artwork is safe to read there.
class ExternalArtworkProvider final : public QQuickImageProvider {
public:
    // The name to register the provider under with the QML engine.
    static constexpr const char* name = "external";

    explicit ExternalArtworkProvider(std::shared_ptr<const ExternalArtwork> artwork);

    // The address of a track's artwork.
    static QString url(const std::string& trackID);

    // The picture of the track that `id` encodes, scaled within `requestedSize` when it gives a
    // width or a height; a null image for an unknown track. `size` receives the picture's own size.
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

private:
    std::shared_ptr<const ExternalArtwork> artwork_;
};

} // namespace lyrelle
