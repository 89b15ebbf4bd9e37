#pragma once

#include "Library/Track.hpp"
#include "Library/TrackSort.hpp"

#include <QString>
#include <vector>

// What the tracks page and the favourites page show and allow. Pure.
namespace lyrelle::TracksPageRules {

// The order a stored "trackSort" names; anything else sorts by artist.
TrackSort sort(const QString& raw);
// The order's entry in the "Trier" menu.
QString sortLabel(TrackSort sort);
// The tracks page's subtitle: the count with " titres" once loaded (no singular form), else empty.
QString subtitle(bool loaded, std::size_t count);
// The tracks page with nothing to list: the wording of downloaded music under the toggle or offline.
QString emptyTitle(bool downloadedOnly, bool isOnline);

// "Télécharger les favoris": nothing to do once every favourite track is here (none counts as all),
// and nothing can be done offline.
bool canDownloadFavorites(const std::vector<Track>& tracks, bool isOnline);

} // namespace lyrelle::TracksPageRules
