/*
 * Assembles a context menu as plain entries, each holding its own copy of the tracks it acts on.
 * build starts with playback for every track, then narrows to those without an external file and
 * adds downloads, favourites and playlists for them. Album, artist and file entries follow only
 * when exactly one such track remains. The order of the pushes is the order of the menu.
 */
#include "Views/Tracks/TrackMenuBuilder.hpp"

#include <algorithm>

namespace lyrelle::TrackMenuBuilder {

namespace {

Entry item(QString title, Action action, std::vector<Track> tracks, bool destructive = false) {
    return {
        .title = std::move(title), .destructive = destructive, .action = action, .tracks = std::move(tracks)};
}

Entry separator() {
    return {.kind = Entry::Kind::separator};
}

Entry playlistSubmenu(const std::vector<Track>& catalogue, const std::vector<Playlist>& playlists) {
    Entry submenu{.kind = Entry::Kind::submenu, .title = QStringLiteral("Ajouter à une liste")};
    submenu.children.push_back(item(QStringLiteral("Nouvelle liste…"), Action::newPlaylist, catalogue));
    // Added only when playlists follow, so the submenu never ends on a separator.
    if (!playlists.empty()) {
        submenu.children.push_back(separator());
    }
    for (const Playlist& playlist : playlists) {
        Entry added = item(QString::fromStdString(playlist.name), Action::addToPlaylist, catalogue);
        // Names can repeat, so the id is what tells the action which playlist was chosen.
        added.target = QString::fromStdString(playlist.id);
        submenu.children.push_back(std::move(added));
    }
    return submenu;
}

} // namespace

std::vector<Entry> build(const Input& input) {
    std::vector<Entry> entries{
        item(QStringLiteral("Lire"), Action::play, input.tracks),
        item(QStringLiteral("Lire ensuite"), Action::playNext, input.tracks),
        item(QStringLiteral("Ajouter à la file d’attente"), Action::addToQueue, input.tracks)};
    // Tracks with an external file are left out from here on. With 2 of those and 1 other
    // selected, playback acts on 3 tracks, while the rest of the menu is that of a single track.
    std::vector<Track> catalogue;
    std::copy_if(input.tracks.begin(), input.tracks.end(), std::back_inserter(catalogue),
                 [](const Track& track) { return !track.externalFileURL; });
    // Returning before the separator keeps it from ending the menu; it also guarantees that front
    // below has an element.
    if (catalogue.empty()) {
        return entries;
    }
    entries.push_back(separator());

    // A track either has a download state or has none, so at least one of the next two entries is
    // always added and the separators around them never touch. A failed download qualifies for
    // both: alone, it gets "Télécharger" and "Annuler le téléchargement".
    const bool anyToDownload = std::any_of(catalogue.begin(), catalogue.end(), [](const Track& track) {
        return !track.downloadState || track.downloadState == DownloadState::failed;
    });
    if (anyToDownload) {
        const QString title = catalogue.size() == 1
                                  ? QStringLiteral("Télécharger")
                                  : QStringLiteral("Télécharger %1 titres").arg(catalogue.size());
        entries.push_back(item(title, Action::download, catalogue));
    }
    std::vector<Track> withDownload;
    std::copy_if(catalogue.begin(), catalogue.end(), std::back_inserter(withDownload),
                 [](const Track& track) { return track.downloadState.has_value(); });
    if (!withDownload.empty()) {
        // One track of the catalogue that is not done is enough to change the label from deleting
        // to cancelling.
        const bool allDone = std::all_of(catalogue.begin(), catalogue.end(), [](const Track& track) {
            return track.downloadState == DownloadState::done;
        });
        // Carries only the tracks that have a download state, since the others have nothing to
        // remove.
        entries.push_back(item(allDone ? QStringLiteral("Supprimer le téléchargement")
                                       : QStringLiteral("Annuler le téléchargement"),
                               Action::removeDownloads, std::move(withDownload), true));
    }
    entries.push_back(separator());

    const bool single = catalogue.size() == 1;
    const Track& first = catalogue.front();
    if (single) {
        entries.push_back(item(first.favorite ? QStringLiteral("Retirer des favoris")
                                              : QStringLiteral("Ajouter aux favoris"),
                               Action::toggleFavorite, {first}));
    }
    entries.push_back(playlistSubmenu(catalogue, input.playlists));
    if (input.playlistRemoval) {
        // Carries no tracks, unlike the other actions, so whoever handles it must know the row by
        // other means.
        entries.push_back(
            item(QStringLiteral("Retirer de cette liste"), Action::removeFromPlaylist, {}, true));
    }
    // An album, an artist or a file belongs to one track, so a larger selection ends here, without
    // a trailing separator.
    if (!single) {
        return entries;
    }
    entries.push_back(separator());
    Entry album = item(QStringLiteral("Afficher l’album"), Action::showAlbum, {first});
    album.target = QString::fromStdString(first.albumID);
    entries.push_back(std::move(album));
    Entry artist = item(QStringLiteral("Afficher l’artiste"), Action::showArtist, {first});
    artist.target = QString::fromStdString(first.artistID);
    entries.push_back(std::move(artist));
    // The function may be unset, and calling an empty std::function throws, so it is tested first.
    // When it returns no path, the entry is left out instead of being shown without a file.
    if (input.hasSession && input.localFile) {
        if (auto file = input.localFile(first)) {
            Entry reveal =
                item(QStringLiteral("Afficher dans le gestionnaire de fichiers"), Action::reveal, {first});
            reveal.file = std::move(file);
            entries.push_back(std::move(reveal));
        }
    }
    return entries;
}

} // namespace lyrelle::TrackMenuBuilder
