/*
 * Decides what a track row's first cell shows, whether the row plays, how opaque it is and how it
 * is named, from the arguments alone and with no state kept.
 */
#include "Views/Tracks/TrackRowRules.hpp"

namespace lyrelle::TrackRowRules {

StateCell stateCell(bool isCurrent, bool isPlaying, bool hovering, bool playable,
                    std::optional<qint64> number) {
    if (isCurrent) {
        return {isPlaying ? QStringLiteral("speaker.wave.2.fill") : QStringLiteral("speaker.fill"), {}, true};
    }
    if (hovering && playable) {
        return {QStringLiteral("play.fill"), {}, false};
    }
    if (!number) {
        return {};
    }
    return {{}, QString::number(*number), false};
}

bool playable(bool online, bool hasSession, const std::function<bool()>& available) {
    // The order of the tests keeps `available` from being called online or without a session.
    return online || (hasSession && available());
}

double opacity(bool playable) {
    return playable ? 1.0 : 0.38;
}

QString accessibleName(const QString& title, const QString& artistName) {
    return title + QStringLiteral(", ") + artistName;
}

} // namespace lyrelle::TrackRowRules
