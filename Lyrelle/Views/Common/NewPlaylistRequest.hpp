#pragma once

// moc cannot read the C++20 concepts that the core's headers bring along, and needs none of them.
#ifndef Q_MOC_RUN
#include "Library/Track.hpp"
#endif

#include <QObject>
#include <optional>
#include <vector>

namespace lyrelle {

// The one request of the process to name a new playlist: none, or the tracks it will hold (an empty
// list asks for a playlist without tracks). The File menu and the track menu write it; the main
// window's alert reads it and clears it when it closes. Writing an equal value announces nothing.
//
// Threading: main thread only.
class NewPlaylistRequest final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool pending READ pending NOTIFY tracksChanged)
    Q_PROPERTY(int count READ count NOTIFY tracksChanged)

public:
    using QObject::QObject;

    const std::optional<std::vector<Track>>& tracks() const { return tracks_; }
    void setTracks(const std::optional<std::vector<Track>>& tracks);

    bool pending() const { return tracks_.has_value(); }
    // The number of requested tracks; 0 without a request.
    int count() const { return tracks_ ? int(tracks_->size()) : 0; }

    // The File menu's request: a playlist without tracks.
    Q_INVOKABLE void requestEmptyPlaylist();

signals:
    void tracksChanged();

private:
    std::optional<std::vector<Track>> tracks_;
};

} // namespace lyrelle
