#pragma once

#include <QString>

// The volume control's speaker and its mute click. Pure functions.
namespace lyrelle::VolumeRules {

// The volume a click on the speaker sets: back to the default from silence, silence otherwise; the
// level before muting is not remembered.
constexpr double unmutedVolume = 0.8;

QString symbol(double volume);
double toggledMute(double volume);

} // namespace lyrelle::VolumeRules
