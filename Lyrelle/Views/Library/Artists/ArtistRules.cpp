/*
 * Builds the count and empty-list texts about artists and decides the state of the download
 * button, from the arguments alone.
 */
#include "Views/Library/Artists/ArtistRules.hpp"

#include <algorithm>

namespace lyrelle::ArtistRules {

QString albumCount(std::int64_t count) {
    // 0 and 1 take the singular: "0 album", "1 album", "2 albums".
    return QString::number(count) + (count >= 2 ? QStringLiteral(" albums") : QStringLiteral(" album"));
}

QString counts(std::size_t albums, std::size_t tracks) {
    return albumCount(std::int64_t(albums)) + QStringLiteral(" · ") + QString::number(tracks) +
           QStringLiteral(" titres");
}

QString pageSubtitle(bool loaded, std::size_t count) {
    return loaded ? QString::number(count) + QStringLiteral(" artistes") : QString();
}

QString emptyTitle(bool filtered) {
    return filtered ? QStringLiteral("Aucun artiste téléchargé") : QStringLiteral("Aucun artiste");
}

DownloadButton downloadButton(const std::vector<Track>& tracks, bool online) {
    // An empty list has nothing missing, so the button stays hidden; one missing track while
    // offline gives shown but not enabled.
    const bool missing =
        std::ranges::any_of(tracks, [](const Track& track) { return !track.isDownloaded(); });
    return {missing, missing && online};
}

} // namespace lyrelle::ArtistRules
