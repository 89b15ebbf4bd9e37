#include "Model/NowPlayingArtwork.hpp"

#include "Storage/ArtworkStore.hpp"

#include <QCryptographicHash>
#include <QImageReader>
#include <QSaveFile>

namespace lyrelle {
namespace {

constexpr int displaySize = 640;

std::optional<std::filesystem::path> spooled(const std::string& trackID, const QImage& image,
                                             const std::filesystem::path& spoolDirectory) {
    std::error_code failed;
    std::filesystem::create_directories(spoolDirectory, failed);
    // Track ids are file paths or server ids: hashed, any of them names a file.
    const QByteArray name =
        QCryptographicHash::hash(QByteArray::fromStdString(trackID), QCryptographicHash::Sha256).toHex();
    const std::filesystem::path file = spoolDirectory / (name.toStdString() + ".png");
    QSaveFile out(QString::fromStdString(file.string()));
    if (!out.open(QIODevice::WriteOnly) || !image.save(&out, "PNG") || !out.commit()) {
        return std::nullopt;
    }
    return file;
}

} // namespace

std::optional<std::filesystem::path> nowPlayingArtwork(const Track& track,
                                                       const std::optional<QImage>& external,
                                                       const ArtworkStore* store,
                                                       const std::filesystem::path& spoolDirectory) {
    if (external && !external->isNull()) {
        return spooled(track.id, *external, spoolDirectory);
    }
    if (!track.artworkID || !store) {
        return std::nullopt;
    }
    const auto file = store->cachedImageURL(*track.artworkID, displaySize);
    // The header tells whether the file is an image: no need to decode it on the main thread.
    if (!file || !QImageReader(QString::fromStdString(file->string())).canRead()) {
        return std::nullopt;
    }
    return file;
}

} // namespace lyrelle
