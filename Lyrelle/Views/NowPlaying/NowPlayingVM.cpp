/*
 * Keeps a copy of the player's current track and serves its texts and ids to QML. A queue change
 * runs follow(), which compares the player's track with the copy and emits trackChanged only when
 * the two differ. The getters read the copy alone, so what they return changes together with that
 * signal. The artist and album buttons take their ids from the same copy.
 */
#include "Views/NowPlaying/NowPlayingVM.hpp"

#include "Audio/PlaybackController.hpp"
#include "Model/AppModel.hpp"
#include "Model/PlaybackModel.hpp"
#include "Model/Route.hpp"
#include "Views/Common/AppActions.hpp"
#include "Views/Common/AppContext.hpp"

namespace lyrelle {

NowPlayingVM::NowPlayingVM(QObject* parent) : ViewModel(parent) {}

void NowPlayingVM::attach(AppContext& context) {
    connect(context.app()->playbackModel(), &PlaybackModel::queueChanged, this, &NowPlayingVM::follow);
    // The signal reports later changes only; this call picks up a track that is already loaded.
    follow();
}

QString NowPlayingVM::title() const {
    return track_ ? QString::fromStdString(track_->title) : QString();
}

QString NowPlayingVM::artistName() const {
    return track_ ? QString::fromStdString(track_->artistName) : QString();
}

QString NowPlayingVM::albumTitle() const {
    return track_ ? QString::fromStdString(track_->albumTitle) : QString();
}

QString NowPlayingVM::artworkID() const {
    // Two things can be missing, the track or its artwork id; both give an empty string.
    return track_ && track_->artworkID ? QString::fromStdString(*track_->artworkID) : QString();
}

QString NowPlayingVM::externalKey() const {
    return track_ && track_->externalFileURL ? QString::fromStdString(track_->id) : QString();
}

void NowPlayingVM::openArtist() {
    // isLibraryTrack() also implies that track_ holds a value, which the dereference below relies
    // on.
    if (context_ && isLibraryTrack()) {
        context_->actions()->navigate(Route{Route::Kind::artist, QString::fromStdString(track_->artistID)});
    }
}

void NowPlayingVM::openAlbum() {
    if (context_ && isLibraryTrack()) {
        context_->actions()->navigate(Route{Route::Kind::album, QString::fromStdString(track_->albumID)});
    }
}

// Needs context_ to be set. The optionals compare as a whole: none against none is equal and stays
// silent, while a track appearing, ending or changing in its metadata emits.
void NowPlayingVM::follow() {
    const Track* current = context_->app()->playback().currentTrack();
    std::optional<Track> track = current ? std::optional<Track>(*current) : std::nullopt;
    if (track != track_) {
        track_ = std::move(track);
        emit trackChanged();
    }
}

} // namespace lyrelle
