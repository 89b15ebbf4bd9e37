/*
 * Decides which page is at the root of the detail column and how it is identified, and holds small
 * stateless rules for the main window. `detailRoot` makes the root from the search text and the
 * selection; its `key` builds on `page` to tell two roots apart.
 */
#include "Views/Shell/MainRules.hpp"

#include "Base/Characters.hpp"

#include <QMetaEnum>

namespace lyrelle {

QString DetailRoot::page() const {
    if (!section) {
        return QStringLiteral("search");
    }
    // Each section's page bears the name of its kind.
    return QString::fromLatin1(QMetaEnum::fromType<SidebarItem::Kind>().valueToKey(int(section->kind)));
}

QString DetailRoot::key() const {
    // Two playlists share a page name, so the id keeps them distinct: id "42" gives "playlist:42".
    // Other sections use the name alone.
    return section && section->kind == SidebarItem::Kind::playlist ? page() + u':' + section->playlistID
                                                                   : page();
}

QString DetailRoot::playlistID() const {
    return section && section->kind == SidebarItem::Kind::playlist ? section->playlistID : QString();
}

namespace MainRules {

DetailRoot detailRoot(const QString& searchText, const std::optional<SidebarItem>& selection) {
    // Blank text does not count as a search: "  " leaves the selected section in place.
    if (!trimmed(searchText.toStdString(), Blanks::spacesAndTabs).empty()) {
        return {std::nullopt};
    }
    return {selection.value_or(SidebarItem{})};
}

bool filterFlag(bool downloadedOnly, bool isOnline) {
    // Being offline forces the filter even when the user has not asked for it.
    return downloadedOnly || !isOnline;
}

QString searchPrompt(bool filterFlag) {
    return filterFlag ? QStringLiteral("Rechercher dans la musique téléchargée")
                      : QStringLiteral("Rechercher");
}

QString newPlaylistMessage(qsizetype trackCount) {
    return QString::number(trackCount) + QStringLiteral(" titre(s) y seront ajoutés.");
}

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
