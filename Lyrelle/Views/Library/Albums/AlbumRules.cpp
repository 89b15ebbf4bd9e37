/*
 * Turns album data into French labels and badge symbols, and stored sort text into an order, each
 * result coming from the arguments alone. downloadState is the shared step: badgeHelp calls it,
 * and badgeSymbol maps its result to a symbol. Values that match no case end in a fallback instead
 * of an error.
 */
#include "Views/Library/Albums/AlbumRules.hpp"

namespace lyrelle::AlbumRules {

DownloadState downloadState(const Album& album) {
    if (album.isFullyDownloaded()) {
        return DownloadState::full;
    }
    // Reached only when the album is not fully downloaded, so 3 tracks here out of 12 give partial
    // and 0 give none.
    return album.downloadedCount >= 1 ? DownloadState::partial : DownloadState::none;
}

QString badgeSymbol(DownloadState state) {
    switch (state) {
    case DownloadState::none:
        return {};
    case DownloadState::partial:
        return QStringLiteral("arrow.down.circle");
    case DownloadState::full:
        return QStringLiteral("arrow.down.circle.fill");
    }
    // Reached only by a value outside the enum; the switch has no default, so a compiler can warn
    // about a state left unhandled.
    return {};
}

QString badgeHelp(const Album& album) {
    if (downloadState(album) == DownloadState::full) {
        return QStringLiteral("Album téléchargé");
    }
    // Each arg call fills the lowest-numbered marker left, so the order of the calls matters: 3 of
    // 12 gives "3 titres sur 12 téléchargés".
    return QStringLiteral("%1 titres sur %2 téléchargés").arg(album.downloadedCount).arg(album.trackCount);
}

QString subtitle(const Album& album) {
    const QString artist = QString::fromStdString(album.artistName);
    return album.year ? artist + QStringLiteral(" · ") + QString::number(*album.year) : artist;
}

QString accessibleName(const Album& album) {
    return QString::fromStdString(album.title) + QStringLiteral(", ") +
           QString::fromStdString(album.artistName);
}

AlbumSort sort(const QString& raw) {
    return albumSortFromText(raw.toStdString()).value_or(AlbumSort::artist);
}

QString sortLabel(AlbumSort sort) {
    switch (sort) {
    case AlbumSort::artist:
        return QStringLiteral("Par artiste");
    case AlbumSort::title:
        return QStringLiteral("Par titre");
    case AlbumSort::year:
        return QStringLiteral("Par année");
    case AlbumSort::recent:
        return QStringLiteral("Ajouts récents");
    }
    return {};
}

QString pageSubtitle(bool loaded, std::size_t count) {
    return loaded ? QString::number(count) + QStringLiteral(" albums") : QString();
}

EmptyTexts emptyTexts(bool filtered) {
    if (filtered) {
        return {QStringLiteral("Aucun album téléchargé"),
                QStringLiteral("Téléchargez un album pour l’écouter sans connexion : ouvrez-le et choisissez "
                               "« Télécharger l’album ».")};
    }
    return {QStringLiteral("Aucun album"), {}};
}

} // namespace lyrelle::AlbumRules
