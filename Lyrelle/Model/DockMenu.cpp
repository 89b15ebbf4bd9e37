/*
 * Builds the icon's menu as a snapshot of the player, so its wording is right only until playback
 * changes.
 */
#include "Model/DockMenu.hpp"

#include "Audio/PlaybackController.hpp"

namespace lyrelle {

std::vector<DockMenuItem> dockMenuItems(const PlaybackController& playback) {
    const Track* track = playback.currentTrack();
    if (!track) {
        return {};
    }
    using Action = DockMenuItem::Action;
    // The empty braces give an item without a title, which isSeparator recognises; entries with an
    // action keep the default enabled state.
    return {
        {QString::fromStdString(track->title) + QStringLiteral(" — ") +
             QString::fromStdString(track->artistName),
         Action::none, false},
        {},
        {playback.isPlaying() ? QStringLiteral("Pause") : QStringLiteral("Lecture"), Action::toggle},
        {QStringLiteral("Suivant"), Action::next},
        {QStringLiteral("Précédent"), Action::previous},
    };
}

} // namespace lyrelle
