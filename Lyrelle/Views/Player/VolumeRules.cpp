/*
 * Picks the speaker symbol for a volume, and the volume that a mute click sets.
 */
#include "Views/Player/VolumeRules.hpp"

namespace lyrelle::VolumeRules {
namespace {

constexpr double loud = 0.4;

} // namespace

QString symbol(double volume) {
    if (volume == 0) {
        return QStringLiteral("speaker.slash.fill");
    }
    // 0.39 gets one wave; 0.4 itself already gets two.
    return volume < loud ? QStringLiteral("speaker.wave.1.fill") : QStringLiteral("speaker.wave.2.fill");
}

double toggledMute(double volume) {
    return volume == 0 ? unmutedVolume : 0;
}

} // namespace lyrelle::VolumeRules
