#pragma once

#include "Model/ShortcutSpec.hpp"

#include <QString>
#include <array>

namespace lyrelle {

// The sixteen keyboard-driven actions, in the order of the shortcuts page. The raw value of each is
// its name.
enum class AppCommand {
    playPause,
    next,
    previous,
    seekForward,
    seekBackward,
    volumeUp,
    volumeDown,
    toggleShuffle,
    cycleRepeat,
    toggleFavorite,
    showNowPlaying,
    showQueue,
    miniPlayer,
    find,
    sync,
    downloadCurrent,
};

inline constexpr std::array allAppCommands{
    AppCommand::playPause,       AppCommand::next,           AppCommand::previous,
    AppCommand::seekForward,     AppCommand::seekBackward,   AppCommand::volumeUp,
    AppCommand::volumeDown,      AppCommand::toggleShuffle,  AppCommand::cycleRepeat,
    AppCommand::toggleFavorite,  AppCommand::showNowPlaying, AppCommand::showQueue,
    AppCommand::miniPlayer,      AppCommand::find,           AppCommand::sync,
    AppCommand::downloadCurrent,
};

// How far "seekForward" and "seekBackward" move the position, in seconds; the seek bar's arrow keys
// move it as far, and the two commands' titles say it.
inline constexpr int seekStepSeconds = 10;

QString rawValue(AppCommand command);
// The French title of the menus and the shortcuts page.
QString title(AppCommand command);
ShortcutSpec defaultShortcut(AppCommand command);

} // namespace lyrelle
