#pragma once

#include <QString>
#include <vector>

namespace lyrelle {

class PlaybackController;

// One entry of the menu of the application's icon (the tray icon here).
struct DockMenuItem {
    enum class Action { none, toggle, next, previous };

    // Empty for a separator.
    QString title;
    Action action = Action::none;
    bool enabled = true;

    bool isSeparator() const { return title.isEmpty(); }
    bool operator==(const DockMenuItem&) const = default;
};

// The player's entries: none without a current track; otherwise the disabled line "title — artist",
// a separator, "Pause" or "Lecture", "Suivant" and "Précédent". Built each time the menu opens.
std::vector<DockMenuItem> dockMenuItems(const PlaybackController& playback);

} // namespace lyrelle
