/*
 * Builds an album's menu as a fixed sequence of nine entries, in which the download entry, the
 * favourite title, the playlists and the artist's id vary with the input.
 */
#include "Views/Library/Albums/AlbumMenuBuilder.hpp"

namespace lyrelle::AlbumMenuBuilder {

std::vector<Entry> build(const Album& album, const std::vector<Playlist>& playlists) {
    const Entry separator{.kind = Entry::Kind::separator};
    // The submenu itself keeps the action none; its children carry the playlist ids as targets.
    // Without playlists it still takes its place in the menu, with no children.
    Entry submenu{.kind = Entry::Kind::submenu, .title = QStringLiteral("Ajouter à une liste")};
    for (const Playlist& playlist : playlists) {
        submenu.children.push_back({.title = QString::fromStdString(playlist.name),
                                    .action = Action::addToPlaylist,
                                    .target = QString::fromStdString(playlist.id)});
    }
    const bool full = album.isFullyDownloaded();
    // AlbumActionsController::trigger finds an entry by its position in this list, so both
    // download variants fill the same place and the later positions stay put.
    return {
        {.title = QStringLiteral("Lire"), .action = Action::play},
        {.title = QStringLiteral("Lecture aléatoire"), .action = Action::shuffle},
        {.title = QStringLiteral("Lire ensuite"), .action = Action::playNext},
        separator,
        full ? Entry{.title = QStringLiteral("Supprimer le téléchargement"),
                     .destructive = true,
                     .action = Action::unpin}
             : Entry{.title = QStringLiteral("Télécharger l’album"), .action = Action::pin},
        {.title =
             album.favorite ? QStringLiteral("Retirer des favoris") : QStringLiteral("Ajouter aux favoris"),
         .action = Action::toggleFavorite},
        std::move(submenu),
        separator,
        {.title = QStringLiteral("Afficher l’artiste"),
         .action = Action::showArtist,
         .target = QString::fromStdString(album.artistID)},
    };
}

} // namespace lyrelle::AlbumMenuBuilder
