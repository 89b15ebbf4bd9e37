/*
 * Computes the volume steps and the changing titles of the playback menu from plain values,
 * without reading or changing the player.
 */
#include "Views/Shell/CommandRules.hpp"

namespace lyrelle::CommandRules {

namespace {

constexpr double volumeIncrement = 0.06;

} // namespace

// The bound replaces a step that would pass it: 0.97 up gives 1.03, so 1.0; 0.04 down gives -0.02,
// so 0.0.
double volumeStep(double volume, bool up) {
    // Written so that a NaN fails each test and takes the bound.
    if (up) {
        const double raised = volume + volumeIncrement;
        return raised < 1.0 ? raised : 1.0;
    }
    const double lowered = volume - volumeIncrement;
    return lowered >= 0.0 ? lowered : 0.0;
}

QString playPauseTitle(bool isPlaying) {
    return isPlaying ? QStringLiteral("Pause") : QStringLiteral("Lecture");
}

QString shuffleTitle(bool shuffle) {
    return shuffle ? QStringLiteral("Désactiver la lecture aléatoire") : QStringLiteral("Lecture aléatoire");
}

QString repeatTitle(RepeatMode mode) {
    switch (mode) {
    case RepeatMode::off:
        return QStringLiteral("Répétition : désactivée");
    case RepeatMode::all:
        return QStringLiteral("Répétition : toute la file");
    case RepeatMode::one:
        return QStringLiteral("Répétition : ce titre");
    }
    // Each mode returns above; a value outside the enum gets an empty title.
    return {};
}

} // namespace lyrelle::CommandRules
