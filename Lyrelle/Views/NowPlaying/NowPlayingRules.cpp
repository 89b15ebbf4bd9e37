#include "Views/NowPlaying/NowPlayingRules.hpp"

#include "Library/Format.hpp"

#include <algorithm>

namespace lyrelle {

QString NowPlayingRules::remainingText(double duration, double position) {
    const double left = duration - position;
    // NaN compares false both ways: a time not known yet shows as nothing left.
    return QStringLiteral("-") + QString::fromStdString(Format::duration(left > 0 ? left : 0));
}

QString NowPlayingRules::panelFromStored(const QString& stored) {
    if (stored == u"lyrics" || stored == u"info") {
        return stored;
    }
    return QStringLiteral("queue");
}

double NowPlayingRules::artworkSide(double width, double height) {
    const double side = std::min({width, height, maximumArtworkSide});
    return side > 0 ? side : 0;
}

} // namespace lyrelle
