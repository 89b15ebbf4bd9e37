#pragma once

#include "Library/Album.hpp"
#include "Library/AlbumSort.hpp"

#include <QString>

// What an album card, the album menu and the albums page show of albums. Pure.
namespace lyrelle::AlbumRules {

enum class DownloadState { none, partial, full };

// Full once every track is here (an album without tracks never is), partial with any track here.
DownloadState downloadState(const Album& album);
// The badge's symbol; empty: no badge.
QString badgeSymbol(DownloadState state);
// The badge's help text.
QString badgeHelp(const Album& album);
// The artist, then " · " and the year when the album has one.
QString subtitle(const Album& album);
// The card's accessibility label: the title, ", ", the artist.
QString accessibleName(const Album& album);

// The order a stored "albumSort" names; anything else sorts by artist.
AlbumSort sort(const QString& raw);
// The order's entry in the "Trier" menu.
QString sortLabel(AlbumSort sort);
// The albums page's subtitle: the count with " albums" once loaded (no singular form), else empty.
QString pageSubtitle(bool loaded, std::size_t count);

struct EmptyTexts {
    QString title;
    QString message;
};
// The albums page with nothing to list; `filtered`: downloaded music only.
EmptyTexts emptyTexts(bool filtered);

} // namespace lyrelle::AlbumRules
