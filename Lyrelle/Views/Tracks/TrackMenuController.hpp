#pragma once

#include "Views/Tracks/TrackMenuBuilder.hpp"

#include <QPointer>
#include <QVariantList>
#include <functional>
#include <vector>

namespace lyrelle {

class AppContext;

// The track menu as QML shows it: built from tracks (a list's row, the player's current track)
// when it opens, then its entries carried out by their position, with the tracks they were built
// for, even when the list changed meanwhile.
//
// Threading: main thread only.
class TrackMenuController {
public:
    void setContext(AppContext* context) { context_ = context; }
    // The entries as QML lists them: maps of "kind" ("item", "separator" or "submenu"), "title",
    // "destructive" and, for the submenu, "children". `removal` given: the menu offers to remove the
    // tracks from the playlist shown, and runs it when chosen.
    QVariantList open(std::vector<Track> tracks, std::function<void()> removal = {});
    // Carries out entry `entry` of the menu last opened, or its submenu's entry `child` (-1: none).
    void trigger(int entry, int child);

private:
    void run(const TrackMenuBuilder::Entry& entry);

    QPointer<AppContext> context_;
    std::vector<TrackMenuBuilder::Entry> entries_;
    std::function<void()> removal_;
};

} // namespace lyrelle
