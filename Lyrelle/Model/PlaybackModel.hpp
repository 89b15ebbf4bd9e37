#pragma once

#include <QObject>
#include <QString>

namespace lyrelle {

class AppSettings;
class PlaybackController;
enum class PlaybackProperty;

// The player as the views observe it: the controller's observed properties, each with its own
// change signal, and the commands of the player's controls. The controller announces the position
// and the buffered share from its status poll, at most every 200 ms and only once they moved by more
// than a small step (besides seeks), so no signal here needs a throttle of its own.
//
// Also the one path from the settings to the engine: hands the player the engine settings when built
// and whenever one of them (volume, equaliser, preamp, crossfade, direct mode) changes, whoever
// changed it.
//
// Threading: main thread only, the thread of the controller's executor, on which it announces its
// changes.
class PlaybackModel final : public QObject {
    Q_OBJECT
    // The queue: whether an item is current, its track's id, whether that track is a file opened
    // from disk, and the queue's modes.
    Q_PROPERTY(bool hasTrack READ hasTrack NOTIFY queueChanged)
    Q_PROPERTY(QString currentTrackID READ currentTrackID NOTIFY queueChanged)
    Q_PROPERTY(bool isExternalFile READ isExternalFile NOTIFY queueChanged)
    Q_PROPERTY(bool shuffle READ shuffle NOTIFY queueChanged)
    // "off", "all" or "one".
    Q_PROPERTY(QString repeatMode READ repeatMode NOTIFY queueChanged)
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(bool isBuffering READ isBuffering NOTIFY isBufferingChanged)
    Q_PROPERTY(double position READ position NOTIFY positionChanged)
    Q_PROPERTY(double duration READ duration NOTIFY durationChanged)
    Q_PROPERTY(double bufferedFraction READ bufferedFraction NOTIFY bufferedFractionChanged)
    // "local", "cache", "stream", "file"; empty while nothing is loaded.
    Q_PROPERTY(QString sourceKind READ sourceKind NOTIFY sourceKindChanged)
    Q_PROPERTY(bool isRendition READ isRendition NOTIFY isRenditionChanged)
    // The decoder has opened the current track.
    Q_PROPERTY(bool hasInfo READ hasInfo NOTIFY infoChanged)
    // Hz; 0 while not read.
    Q_PROPERTY(double outputSampleRate READ outputSampleRate NOTIFY outputSampleRateChanged)
    // The last playback failure, in French; empty when none.
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)

public:
    PlaybackModel(PlaybackController& playback, AppSettings& settings, QObject* parent = nullptr);

    PlaybackController& controller() const { return playback_; }

    bool hasTrack() const;
    QString currentTrackID() const;
    bool isExternalFile() const;
    bool shuffle() const;
    QString repeatMode() const;
    bool isPlaying() const;
    bool isBuffering() const;
    double position() const;
    double duration() const;
    double bufferedFraction() const;
    QString sourceKind() const;
    bool isRendition() const;
    bool hasInfo() const;
    double outputSampleRate() const;
    QString message() const;

    Q_INVOKABLE void togglePlay();
    Q_INVOKABLE void previous();
    Q_INVOKABLE void next();
    Q_INVOKABLE void toggleShuffle();
    Q_INVOKABLE void cycleRepeat();
    Q_INVOKABLE void seek(double seconds);
    Q_INVOKABLE void skip(double seconds);

signals:
    void queueChanged();
    void isPlayingChanged();
    void isBufferingChanged();
    void positionChanged();
    void durationChanged();
    void bufferedFractionChanged();
    void sourceKindChanged();
    void isRenditionChanged();
    void infoChanged();
    void outputSampleRateChanged();
    void messageChanged();
    // The engine settings in force changed (PlaybackController::settings).
    void engineSettingsChanged();

private:
    void announce(PlaybackProperty property);

    PlaybackController& playback_;
};

} // namespace lyrelle
