#pragma once

#include "Model/SidebarItem.hpp"

#include <QString>
#include <optional>
#include <vector>

namespace lyrelle {
struct Account;
struct Playlist;
} // namespace lyrelle

namespace lyrelle::SidebarRules {

// What a row of the sidebar is: a section or playlist to select, or the new-playlist button.
enum class RowKind { section, playlist, newPlaylist };

struct Row {
    RowKind kind = RowKind::section;
    QString section{}; // the header above it; empty: none
    QString title{};
    QString symbol{};
    std::optional<SidebarItem> item{}; // none for the button
    QString badge{};                   // empty: none
    bool pinned = false;

    bool operator==(const Row&) const = default;
};

// The rows in order: home, the library, the downloads (with the count while one runs), one row per
// playlist in the given order with the button after them, and the administration for an "admin".
std::vector<Row> rows(const std::vector<Playlist>& playlists, int activeDownloads,
                      const std::optional<Account>& account);

// The administration section shows exactly for the role "admin", capitals included.
bool showsAdministration(const std::optional<Account>& account);
QString downloadsBadge(int activeDownloads);
QString playlistSymbol(bool pinned);
// The menu's keep-offline item.
QString keepOfflineTitle(bool pinned);
QString deletionTitle(const QString& name);

// The next row the keyboard reaches after `from` going `direction` (1 down, -1 up): a selectable row
// or the button; `from` itself at either end. From -1 (nothing selected), the first such row.
int step(const std::vector<Row>& rows, int from, int direction);

} // namespace lyrelle::SidebarRules
