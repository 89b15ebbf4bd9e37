#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace lyrelle {

// The rules of the seek bar, the transport buttons and the volume control, for their QML bindings.
//
// Threading: main thread only.
class PlayerControlRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // How far the seek bar's arrow keys move the position, in seconds: the seek commands' step.
    Q_PROPERTY(int seekStep READ seekStep CONSTANT)

public:
    using QObject::QObject;

    static int seekStep();
    // The seek bar (SeekBarRules); `sourceKind` by its text, empty for none.
    Q_INVOKABLE static double dragValue(double x, double width, double duration);
    Q_INVOKABLE static double playedWidth(double shownPosition, double duration, double width);
    Q_INVOKABLE static bool showsBuffered(const QString& sourceKind, double bufferedFraction);
    Q_INVOKABLE static QString seekValue(double shownPosition, double duration);
    // A position or a length in seconds, as the player's times show it.
    Q_INVOKABLE static QString time(double seconds);

    // The transport buttons (TransportRules), by the fields' names; `repeatMode` by its text.
    Q_INVOKABLE static QVariantMap transport(bool isPlaying, bool isBuffering, bool shuffle,
                                             const QString& repeatMode);

    // The volume control (VolumeRules).
    Q_INVOKABLE static QString volumeSymbol(double volume);
    Q_INVOKABLE static double toggledMute(double volume);
};

} // namespace lyrelle
