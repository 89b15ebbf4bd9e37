/*
 * Turns the main window's inputs into what it shows: the root page of the detail pane, the
 * download filter, two texts and the dropped files worth keeping. For the root, a non-blank search
 * comes first, then the sidebar selection, then home. The DetailRoot that results yields a page
 * name through page() and an identity through key(). Nothing here keeps state, so a result depends
 * on the arguments alone.
 */
#include "Views/MainRules.hpp"

#include "Base/Characters.hpp"

namespace lyrelle {

QString DetailRoot::page() const {
    switch (kind) {
    case Kind::search:
        return QStringLiteral("search");
    case Kind::home:
        return QStringLiteral("home");
    case Kind::albums:
        return QStringLiteral("albums");
    case Kind::artists:
        return QStringLiteral("artists");
    case Kind::tracks:
        return QStringLiteral("tracks");
    case Kind::favorites:
        return QStringLiteral("favorites");
    case Kind::history:
        return QStringLiteral("history");
    case Kind::downloads:
        return QStringLiteral("downloads");
    case Kind::admin:
        return QStringLiteral("admin");
    case Kind::playlist:
        return QStringLiteral("playlist");
    }
    // Reached by a kind that no case above names; it falls back to home rather than running off
    // the end.
    return QStringLiteral("home");
}

// Playlists share one page name, so the id is added to tell them apart: playlistID "42" gives
// "playlist:42", while albums stays "albums".
QString DetailRoot::key() const {
    return kind == Kind::playlist ? page() + u':' + playlistID : page();
}

namespace MainRules {

DetailRoot detailRoot(const QString& searchText, const std::optional<SidebarItem>& selection) {
    using Kind = DetailRoot::Kind;
    // Blank text counts as no search: two spaces trim to nothing and the selection decides, while
    // " a" opens the search page whatever is selected.
    if (!trimmed(searchText.toStdString(), Blanks::spacesAndTabs).empty()) {
        return {Kind::search, {}};
    }
    if (!selection) {
        return {Kind::home, {}};
    }
    switch (selection->kind) {
    case SidebarItem::Kind::home:
        return {Kind::home, {}};
    case SidebarItem::Kind::albums:
        return {Kind::albums, {}};
    case SidebarItem::Kind::artists:
        return {Kind::artists, {}};
    case SidebarItem::Kind::tracks:
        return {Kind::tracks, {}};
    case SidebarItem::Kind::favorites:
        return {Kind::favorites, {}};
    case SidebarItem::Kind::history:
        return {Kind::history, {}};
    case SidebarItem::Kind::downloads:
        return {Kind::downloads, {}};
    case SidebarItem::Kind::admin:
        return {Kind::admin, {}};
    case SidebarItem::Kind::playlist:
        return {Kind::playlist, selection->playlistID};
    }
    return {Kind::home, {}};
}

// Being offline forces the filter on, even with downloadedOnly false; it is off only when online
// and not asked for.
bool filterFlag(bool downloadedOnly, bool isOnline) {
    return downloadedOnly || !isOnline;
}

QString searchPrompt(bool filterFlag) {
    return filterFlag ? QStringLiteral("Rechercher dans la musique téléchargée")
                      : QStringLiteral("Rechercher");
}

QString newPlaylistMessage(qsizetype trackCount) {
    return QString::number(trackCount) + QStringLiteral(" titre(s) y seront ajoutés.");
}

// Keeps the dropped order and any duplicates; the result is empty when no URL is a local file.
QList<QUrl> localFiles(const QList<QUrl>& dropped) {
    QList<QUrl> local;
    for (const QUrl& url : dropped) {
        if (url.isLocalFile()) {
            local.append(url);
        }
    }
    return local;
}

} // namespace MainRules

} // namespace lyrelle
