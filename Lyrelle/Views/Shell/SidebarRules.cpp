/*
 * Builds the sidebar's rows and French texts and finds the keyboard's next row. The functions work
 * from their arguments alone and keep no state, so a caller builds the whole list again after a
 * change and compares it with the old one if needed.
 */
#include "Views/Shell/SidebarRules.hpp"

#include "Server/Account.hpp"
#include "Library/Playlist.hpp"

namespace lyrelle::SidebarRules {

namespace {

// The kind stays at its default, `section`. The texts hold accented letters in UTF-8, hence
// fromUtf8.
Row section(const char* header, const char* title, const char* symbol, SidebarItem::Kind kind) {
    return Row{.section = QString::fromUtf8(header),
               .title = QString::fromUtf8(title),
               .symbol = QString::fromUtf8(symbol),
               .item = SidebarItem{kind, {}}};
}

} // namespace

std::vector<Row> rows(const std::vector<Playlist>& playlists, int activeDownloads,
                      const std::optional<Account>& account) {
    using Kind = SidebarItem::Kind;
    std::vector<Row> made{
        section("", "Accueil", "house", Kind::home),
        section("Bibliothèque", "Albums", "square.stack", Kind::albums),
        section("Bibliothèque", "Artistes", "music.mic", Kind::artists),
        section("Bibliothèque", "Titres", "music.note", Kind::tracks),
        section("Bibliothèque", "Favoris", "heart", Kind::favorites),
        section("Bibliothèque", "Écoutés récemment", "clock", Kind::history),
        section("Sur cet ordinateur", "Téléchargements", "arrow.down.circle", Kind::downloads),
    };
    // The downloads row gets the badge because it is the last one so far; this must stay ahead of
    // the rows added below.
    made.back().badge = downloadsBadge(activeDownloads);
    const QString playlistsHeader = QStringLiteral("Listes de lecture");
    for (const Playlist& playlist : playlists) {
        const QString id = QString::fromStdString(playlist.id);
        made.push_back(Row{.kind = RowKind::playlist,
                           .section = playlistsHeader,
                           .title = QString::fromStdString(playlist.name),
                           .symbol = playlistSymbol(playlist.pinned),
                           .item = SidebarItem{Kind::playlist, id},
                           .pinned = playlist.pinned});
    }
    // Without an item this row cannot be selected, so other code recognises it by its kind.
    made.push_back(Row{.kind = RowKind::newPlaylist,
                       .section = playlistsHeader,
                       .title = QStringLiteral("Nouvelle liste…"),
                       .symbol = QStringLiteral("plus")});
    if (showsAdministration(account)) {
        made.push_back(section("Cluster", "Administration", "server.rack", Kind::admin));
    }
    return made;
}

bool showsAdministration(const std::optional<Account>& account) {
    // Without an account the test stops before the role is read.
    return account && account->role == "admin";
}

QString downloadsBadge(int activeDownloads) {
    // Zero and negative counts give no badge; 3 gives "3".
    return activeDownloads >= 1 ? QString::number(activeDownloads) : QString();
}

QString playlistSymbol(bool pinned) {
    return pinned ? QStringLiteral("arrow.down.circle") : QStringLiteral("music.note.list");
}

QString keepOfflineTitle(bool pinned) {
    return pinned ? QStringLiteral("Ne plus garder hors ligne") : QStringLiteral("Télécharger la liste");
}

QString deletionTitle(const QString& name) {
    return QStringLiteral("Supprimer « ") + name + QStringLiteral(" » ?");
}

int step(const std::vector<Row>& rows, int from, int direction) {
    // With nothing selected the search always runs down from row 0, even when the user pressed up.
    if (from < 0) {
        from = -1;
        direction = 1;
    }
    // With two playlists the sections take rows 0 to 6, the playlists 7 and 8, and the button 9.
    // Down from 8 gives 9; down from 9 gives the administration at 10 or, without it, 9 again.
    for (int at = from + direction; at >= 0 && at < int(rows.size()); at += direction) {
        if (rows[std::size_t(at)].item || rows[std::size_t(at)].kind == RowKind::newPlaylist) {
            return at;
        }
    }
    return from;
}

} // namespace lyrelle::SidebarRules
