#pragma once

#include "Model/NowPlayingThrottle.hpp"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QImage>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace lyrelle {

class AppModel;
struct Track;

// Shows the player to the desktop's media controls as a media-player service on the session bus, and
// routes their commands to the player. The tick publishes only what changed enough (see
// NowPlayingThrottle); a track change publishes at once. The position is read on demand; a drift from
// what the controls extrapolate is told as a seek.
//
// Threading: main thread. `model` must outlive the bridge.
class NowPlayingBridge final : public QObject {
    Q_OBJECT

public:
    static constexpr const char* objectPath = "/org/mpris/MediaPlayer2";
    static constexpr const char* playerInterface = "org.mpris.MediaPlayer2.Player";
    // The name under which the desktop finds the player.
    static QString defaultServiceName() { return QStringLiteral("org.mpris.MediaPlayer2.lyrelle"); }

    struct Options {
        QString serviceName = defaultServiceName();
        // Where pictures of opened files are written for the controls to read.
        std::filesystem::path spoolDirectory{};
        // The model's tick: how far the controls' estimate moves between two beats while playing.
        std::chrono::milliseconds tick{500};
    };

    // Registers the object and takes `serviceName` on `bus` (a taken name leaves the object
    // unreachable by that name, nothing else), and follows the player's track changes and the
    // model's tick.
    NowPlayingBridge(AppModel& model, QDBusConnection bus, Options options, QObject* parent = nullptr);
    ~NowPlayingBridge() override;

    // A valid object path for any track id ("file:/…" and server ids hold characters a path may not).
    static QDBusObjectPath trackObjectPath(const std::string& trackID);

    // Publishes or clears what the controls show; `force` treats the current track as new.
    void update(bool force);

    // Read by the adaptors.
    QString playbackStatus() const;
    QVariantMap metadata() const;
    qint64 positionMicroseconds() const;
    bool hasTrack() const;
    // The volume setting within 0…1; every change of it is announced.
    double volume() const;

    // Called by the adaptors.
    void play();
    void pause();
    void playPause();
    void stop();
    void next();
    void previous();
    // Sets the volume setting, limited to 0…1 (a value that is not a number changes nothing), and
    // the player follows it.
    void setVolume(double volume);
    void seekBy(qint64 offsetMicroseconds);
    void setPosition(const QDBusObjectPath& trackID, qint64 positionMicroseconds);
    void raise() { emit raiseRequested(); }
    void quit() { emit quitRequested(); }

signals:
    void raiseRequested();
    void quitRequested();
    // Emitted towards the bus by the player adaptor.
    void seeked(qint64 positionMicroseconds);

private:
    void publish(bool newTrack);
    QVariantMap publishedProperties() const;
    void announce(const QVariantMap& properties);
    void sendChanged(const QVariantMap& changed);

    AppModel& model_;
    QDBusConnection bus_;
    const Options options_;
    NowPlayingThrottle throttle_;
    std::optional<std::string> lastSeenTrackID_;
    // The artwork file of the current track, as a file URL; empty when there is none.
    QString artUrl_;
    // What the bus was last told, to announce only changes.
    QVariantMap published_;
};

} // namespace lyrelle
