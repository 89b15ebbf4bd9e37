#pragma once

#include "Views/Common/ViewModel.hpp"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <cstdint>
#include <memory>
#include <optional>

// moc cannot read the C++20 concepts that the core's headers bring along, and needs none of them.
#ifndef Q_MOC_RUN
#include "Library/Track.hpp"
#include "Model/KeyedTask.hpp"
#include "Views/Tracks/TrackMenuController.hpp"
#endif

namespace lyrelle {

class AppContext;
class StoreBridge;

// What the player bar and the mini player show of the current track, and the bar's heart: the
// store's favourite flag of the current track, read again on every change of track or of the
// library, and handed to the queue with the store's copy of the track.
//
// Reads of the flag may overlap (a change of track, then the heart's own read); only the latest
// one applies, whatever order the store answers them in.
//
// Threading: main thread only.
class PlayerBarVM : public lyrelle::ViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hasTrack READ hasTrack NOTIFY trackChanged)
    // "Aucun titre" without a track.
    Q_PROPERTY(QString title READ title NOTIFY trackChanged)
    // Artist and album joined, or the invitation to pick an album without a track.
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY trackChanged)
    Q_PROPERTY(bool subtitleIsPlaceholder READ subtitleIsPlaceholder NOTIFY trackChanged)
    // The artist alone, or a blank that keeps the line's height without a track.
    Q_PROPERTY(QString artistLine READ artistLine NOTIFY trackChanged)
    Q_PROPERTY(QString artworkID READ artworkID NOTIFY trackChanged)
    // The track's id for a file opened from disk, whose picture came from the file.
    Q_PROPERTY(QString externalKey READ externalKey NOTIFY trackChanged)
    // The heart and the download button: a library track only.
    Q_PROPERTY(bool showHeart READ showHeart NOTIFY trackChanged)
    Q_PROPERTY(bool heartFilled READ heartFilled NOTIFY heartChanged)
    Q_PROPERTY(QString heartTooltip READ heartTooltip NOTIFY heartChanged)

public:
    explicit PlayerBarVM(QObject* parent = nullptr);
    ~PlayerBarVM() override;

    bool hasTrack() const { return track_.has_value(); }
    QString title() const;
    QString subtitle() const;
    bool subtitleIsPlaceholder() const { return !track_; }
    QString artistLine() const;
    QString artworkID() const;
    QString externalKey() const;
    bool showHeart() const { return track_ && !track_->externalFileURL; }
    bool heartFilled() const { return heartFilled_; }
    QString heartTooltip() const;
    // Reads go through `bridge` instead of the session's from the next read on. Outlives this.
    void setStoreBridge(StoreBridge& bridge) { bridge_ = &bridge; }

    // The heart's action: the favourite toggled on the current track, then its flag read again.
    Q_INVOKABLE void toggleFavorite();
    // Opens or closes the now-playing panel; nothing without a track.
    Q_INVOKABLE void toggleNowPlaying();
    // The current track's menu; no entries without a track.
    Q_INVOKABLE QVariantList menu();
    Q_INVOKABLE void trigger(int entry, int child);

signals:
    void trackChanged();
    void heartChanged();

private:
    void attach(AppContext& context) override;
    void follow();
    void refreshFavorite();
    void apply(std::uint64_t refresh, std::optional<Track> track);
    void setHeart(bool filled);

    std::unique_ptr<StoreBridge> sessionBridge_;
    StoreBridge* bridge_ = nullptr;
    std::optional<Track> track_;
    // Keyed by track id and library revision; an answer applies only when no later refresh started.
    KeyedTask refresh_;
    bool heartFilled_ = false;
    TrackMenuController menu_;
};

} // namespace lyrelle
