#pragma once

#include "Views/Library/Albums/AlbumMenuBuilder.hpp"

#include <QPointer>
#include <QVariantList>
#include <optional>
#include <vector>

namespace lyrelle {

class AppContext;
class StoreBridge;

// What an album card and the album menu do. The menu is built from the album record when it opens;
// an action that plays or adds the album reads its tracks from the store when it runs, and hands
// them on even when the card or the page has gone meanwhile. Without a session every action but
// opening the album and "Afficher l’artiste" does nothing.
//
// Threading: main thread only.
class AlbumActionsController {
public:
    // Both outlive the controller.
    void setContext(AppContext* context, StoreBridge* bridge);

    // The card's click: the album page.
    void openAlbum(const Album& album);
    // The card's play button.
    void playAlbum(const Album& album);
    // The menu of `album`, as QML lists it (see listedMenu).
    QVariantList openMenu(const Album& album);
    // Carries out entry `entry` of the menu last opened, or its submenu's entry `child` (-1: none).
    void trigger(int entry, int child);

private:
    void run(const AlbumMenuBuilder::Entry& entry);

    QPointer<AppContext> context_;
    StoreBridge* bridge_ = nullptr;
    std::optional<Album> album_;
    std::vector<AlbumMenuBuilder::Entry> entries_;
};

} // namespace lyrelle
