#pragma once

#include "Views/Common/ViewModel.hpp"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>

// moc cannot read the C++20 concepts that the core's headers bring along, and needs none of them.
#ifndef Q_MOC_RUN
#include "Library/Track.hpp"
#endif

namespace lyrelle {

class AppContext;

// What the now-playing panel shows of the current track, and its artist and album buttons, which
// open the track's artist or album page (closing the panel) and do nothing for a file opened from
// disk, which has neither in the library.
//
// Threading: main thread only.
class NowPlayingVM : public lyrelle::ViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hasTrack READ hasTrack NOTIFY trackChanged)
    // Empty without a track.
    Q_PROPERTY(QString title READ title NOTIFY trackChanged)
    Q_PROPERTY(QString artistName READ artistName NOTIFY trackChanged)
    Q_PROPERTY(QString albumTitle READ albumTitle NOTIFY trackChanged)
    Q_PROPERTY(QString artworkID READ artworkID NOTIFY trackChanged)
    // The track's id for a file opened from disk, whose picture came from the file.
    Q_PROPERTY(QString externalKey READ externalKey NOTIFY trackChanged)
    // The download button: a library track only.
    Q_PROPERTY(bool showDownload READ showDownload NOTIFY trackChanged)

public:
    explicit NowPlayingVM(QObject* parent = nullptr);

    bool hasTrack() const { return track_.has_value(); }
    QString title() const;
    QString artistName() const;
    QString albumTitle() const;
    QString artworkID() const;
    QString externalKey() const;
    bool showDownload() const { return isLibraryTrack(); }

    Q_INVOKABLE void openArtist();
    Q_INVOKABLE void openAlbum();

signals:
    void trackChanged();

private:
    void attach(AppContext& context) override;
    bool isLibraryTrack() const { return track_ && !track_->externalFileURL; }
    void follow();

    std::optional<Track> track_;
};

} // namespace lyrelle
