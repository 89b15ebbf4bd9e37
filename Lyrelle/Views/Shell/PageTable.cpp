/*
 * Turns the short page names used by the view models into QML components. A caller picks one of
 * the three tables, looks a name up with `find`, then asks `source` for the URL and `properties`
 * for the starting values. The tables are compile-time constants, so the spans and the pointers
 * into them stay valid for the whole run.
 */
#include "Views/Shell/PageTable.hpp"

#include "Views/Common/ModuleFile.hpp"

#include <algorithm>

namespace lyrelle::PageTable {

namespace {

// Names are unique only within a table: "playlist" is both here and among the routes.
constexpr Page rootTable[] = {
    {"search", "Library/Search/SearchView.qml"},
    {"home", "Library/Home/HomeView.qml"},
    {"albums", "Library/Albums/AlbumsPage.qml"},
    {"artists", "Library/Artists/ArtistsView.qml"},
    {"tracks", "Library/Tracks/TracksView.qml"},
    {"favorites", "Library/Favorites/FavoritesView.qml"},
    {"history", "Library/History/HistoryView.qml"},
    {"downloads", "Downloads/DownloadsView.qml"},
    {"admin", "Admin/AdminView.qml"},
    {"playlist", "Library/Playlists/PlaylistView.qml", "playlistID"},
};

constexpr Page routeTable[] = {
    {"album", "Library/Albums/AlbumPage.qml", "albumID"},
    {"artist", "Library/Artists/ArtistDetailView.qml", "artistID"},
    {"playlist", "Library/Playlists/PlaylistView.qml", "playlistID"},
};

constexpr Page screenTable[] = {
    {"spinner", "Common/LaunchSpinner.qml"},
    {"welcome", "Welcome/WelcomeView.qml"},
    {"main", "Shell/MainView.qml"},
};

} // namespace

std::span<const Page> rootPages() {
    return rootTable;
}

std::span<const Page> routePages() {
    return routeTable;
}

std::span<const Page> screens() {
    return screenTable;
}

// The match is exact, capitals included.
const Page* find(std::span<const Page> pages, const QString& name) {
    const auto found = std::find_if(pages.begin(), pages.end(),
                                    [&](const Page& page) { return name == QLatin1String(page.name); });
    return found != pages.end() ? &*found : nullptr;
}

QUrl source(const Page& page) {
    return moduleFile(page.file);
}

// For an album page and the id "42" this gives {"albumID": "42"}; without an id property, `id` is
// ignored.
QVariantMap properties(const Page& page, const QString& id) {
    if (!page.idProperty) {
        return {};
    }
    return {{QString::fromLatin1(page.idProperty), id}};
}

} // namespace lyrelle::PageTable
