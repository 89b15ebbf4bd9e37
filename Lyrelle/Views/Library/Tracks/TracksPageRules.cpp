/*
 * Holds the tracks page's wording and the fallbacks behind it, computed from the arguments alone.
 */
#include "Views/Library/Tracks/TracksPageRules.hpp"

#include <algorithm>

namespace lyrelle::TracksPageRules {

TrackSort sort(const QString& raw) {
    return trackSortFromText(raw.toStdString()).value_or(TrackSort::artist);
}

QString sortLabel(TrackSort sort) {
    switch (sort) {
    case TrackSort::artist:
        return QStringLiteral("Par artiste");
    case TrackSort::title:
        return QStringLiteral("Par titre");
    case TrackSort::recent:
        return QStringLiteral("Ajouts récents");
    }
    // Reached only by a value outside the enumerators above. With no default case, compilers can
    // warn when a new order lacks a label.
    return {};
}

QString subtitle(bool loaded, std::size_t count) {
    return loaded ? QString::number(count) + QStringLiteral(" titres") : QString();
}

QString emptyTitle(bool downloadedOnly, bool isOnline) {
    // The || binds tighter than the ?:, so either condition alone picks the downloaded wording.
    return downloadedOnly || !isOnline ? QStringLiteral("Aucun titre téléchargé")
                                       : QStringLiteral("Aucun titre");
}

bool canDownloadFavorites(const std::vector<Track>& tracks, bool isOnline) {
    const bool allHere = std::ranges::all_of(tracks, [](const Track& track) { return track.isDownloaded(); });
    return !allHere && isOnline;
}

} // namespace lyrelle::TracksPageRules
