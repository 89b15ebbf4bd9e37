#pragma once

#include "Model/SidebarItem.hpp"

#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

namespace lyrelle {

// The page at the root of the detail column. Two roots with different keys are different pages:
// the window builds a new one when the key changes.
struct DetailRoot {
    // The sidebar section whose page shows (home by default); none for the search page.
    std::optional<SidebarItem> section = SidebarItem{};

    // The name of the page ("search", "home", "albums", …, "playlist").
    QString page() const;
    // The page's identity: its name, and for a playlist "playlist:" followed by the id.
    QString key() const;
    // The playlist's id on a playlist page, else empty.
    QString playlistID() const;
};

// The main window's rules.
namespace MainRules {

// The search page while the search text holds more than spaces and tabs, else the selected
// section's page (home without a selection).
DetailRoot detailRoot(const QString& searchText, const std::optional<SidebarItem>& selection);

// Whether the library shows downloaded music only.
bool filterFlag(bool downloadedOnly, bool isOnline);

// The search field's prompt.
QString searchPrompt(bool filterFlag);

// The new-playlist alert's message for the requested tracks (none counts 0).
QString newPlaylistMessage(qsizetype trackCount);

// The dropped URLs that name local files, in drop order. Remote URLs (sftp:, smb:, http:…) are
// dropped: opening them would make the player fetch what a drop named.
QList<QUrl> localFiles(const QList<QUrl>& dropped);

} // namespace MainRules

} // namespace lyrelle
