/*
 * Maps the player's flags and repeat mode to the symbols, accents and French texts of the
 * transport buttons, built as one value that can be compared whole.
 */
#include "Views/Player/TransportRules.hpp"

namespace lyrelle::TransportRules {
namespace {

QString repeatValue(RepeatMode repeat) {
    switch (repeat) {
    case RepeatMode::all:
        return QStringLiteral("toute la file");
    case RepeatMode::one:
        return QStringLiteral("ce titre");
    case RepeatMode::off:
        break;
    }
    // Reached for off; without a default label, a compiler can warn about a mode added later.
    return QStringLiteral("désactivée");
}

} // namespace

Transport transport(bool isPlaying, bool isBuffering, bool shuffle, RepeatMode repeat) {
    // Buffering while paused gives no spinner and the play symbol. The initialisers must keep the
    // order in which the struct declares its fields.
    return Transport{
        .showsSpinner = isPlaying && isBuffering,
        .playSymbol = isPlaying ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"),
        .playLabel = isPlaying ? QStringLiteral("Pause") : QStringLiteral("Lecture"),
        .shuffleAccent = shuffle,
        .shuffleValue = shuffle ? QStringLiteral("activée") : QStringLiteral("désactivée"),
        .repeatSymbol = repeat == RepeatMode::one ? QStringLiteral("repeat.1") : QStringLiteral("repeat"),
        .repeatAccent = repeat != RepeatMode::off,
        .repeatValue = repeatValue(repeat),
    };
}

} // namespace lyrelle::TransportRules
