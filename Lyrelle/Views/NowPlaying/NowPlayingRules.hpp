#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace lyrelle {

// The now-playing panel's rules, for its QML bindings.
//
// Threading: any thread; holds no state.
class NowPlayingRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // The largest side the artwork square takes.
    static constexpr double maximumArtworkSide = 520;

    // "-" and the time still to play; never below zero, also when the position passed the duration.
    Q_INVOKABLE static QString remainingText(double duration, double position);
    // The side panel a stored choice shows: "queue", "lyrics" or "info"; anything else is the queue.
    Q_INVOKABLE static QString panelFromStored(const QString& stored);
    // The artwork square's side in an area of `width` by `height`: the smaller of the two, at most
    // `maximumArtworkSide`, never negative.
    Q_INVOKABLE static double artworkSide(double width, double height);
};

} // namespace lyrelle
