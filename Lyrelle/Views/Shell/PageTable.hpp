#pragma once

#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <span>

// The pages and screens the main window loads, each by its component's path in the QML module
// "Lyrelle.Views": a page is loaded only once it shows, so it is named by its file, and that file
// by where the module keeps it, never relative to the QML that loads it.
namespace lyrelle::PageTable {

struct Page {
    // The name the view models give it.
    const char* name;
    // The file in the module, e.g. "Library/Albums/AlbumsPage.qml".
    const char* file;
    // The property that takes the id of what the page shows; none for a section's page.
    const char* idProperty = nullptr;
};

// The pages at the root of the detail column, by `DetailRoot::page()`: the search page and one
// per sidebar section.
std::span<const Page> rootPages();
// The pages pushed on the navigation path, one per route kind, by the kind's name.
std::span<const Page> routePages();
// The screens that fill the main window, by `RootVM`'s names.
std::span<const Page> screens();

// The page named `name` in `pages`; null for a name none has.
const Page* find(std::span<const Page> pages, const QString& name);
// The page's component.
QUrl source(const Page& page);
// What the page starts with: `id` under its id property; nothing for a page without one.
QVariantMap properties(const Page& page, const QString& id);

} // namespace lyrelle::PageTable
