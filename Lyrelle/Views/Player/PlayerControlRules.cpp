/*
 * Forwards the player controls' QML calls to the plain C++ rule functions and converts between the
 * two sides. Texts from QML become enums on the way in, and results go back as QString, numbers or
 * a QVariantMap. Nothing is stored here, so a binding is evaluated again just when one of its
 * arguments changes.
 */
#include "Views/Player/PlayerControlRules.hpp"

#include "Library/Format.hpp"
#include "Model/AppCommand.hpp"
#include "Views/Player/SeekBarRules.hpp"
#include "Views/Player/TransportRules.hpp"
#include "Views/Player/VolumeRules.hpp"

namespace lyrelle {

int PlayerControlRules::seekStep() {
    return seekStepSeconds;
}

double PlayerControlRules::dragValue(double x, double width, double duration) {
    return SeekBarRules::dragValue(x, width, duration);
}

double PlayerControlRules::playedWidth(double shownPosition, double duration, double width) {
    return SeekBarRules::playedWidth(shownPosition, duration, width);
}

// The text is parsed here, so the rule itself compares enum values; a text that yields no kind
// shows no buffered layer.
bool PlayerControlRules::showsBuffered(const QString& sourceKind, double bufferedFraction) {
    return SeekBarRules::showsBuffered(sourceKindFromText(sourceKind.toStdString()), bufferedFraction);
}

QString PlayerControlRules::seekValue(double shownPosition, double duration) {
    return SeekBarRules::accessibleValue(shownPosition, duration);
}

QVariantMap PlayerControlRules::transport(bool isPlaying, bool isBuffering, bool shuffle,
                                          const QString& repeatMode) {
    // A repeat text that cannot be parsed counts as off, so the buttons still get a full set of
    // values.
    const auto shown =
        TransportRules::transport(isPlaying, isBuffering, shuffle,
                                  repeatModeFromText(repeatMode.toStdString()).value_or(RepeatMode::off));
    // QML reads these entries by key: a key renamed here without its bindings reads as undefined
    // there.
    return {
        {QStringLiteral("showsSpinner"), shown.showsSpinner},
        {QStringLiteral("playSymbol"), shown.playSymbol},
        {QStringLiteral("playLabel"), shown.playLabel},
        {QStringLiteral("shuffleAccent"), shown.shuffleAccent},
        {QStringLiteral("shuffleValue"), shown.shuffleValue},
        {QStringLiteral("repeatSymbol"), shown.repeatSymbol},
        {QStringLiteral("repeatAccent"), shown.repeatAccent},
        {QStringLiteral("repeatValue"), shown.repeatValue},
    };
}

QString PlayerControlRules::time(double seconds) {
    return QString::fromStdString(Format::duration(seconds));
}

QString PlayerControlRules::volumeSymbol(double volume) {
    return VolumeRules::symbol(volume);
}

double PlayerControlRules::toggledMute(double volume) {
    return VolumeRules::toggledMute(volume);
}

} // namespace lyrelle
