/*
 * Keeps a copy of the playing track and offers its fields as strings, empty when nothing plays.
 * setContext() ties follow() to queue changes, and follow() replaces the copy and signals when it
 * differs. The open methods read the ids from that copy and navigate through the app's actions.
 */
#include "Views/NowPlaying/NowPlayingModel.hpp"

#include "Audio/PlaybackController.hpp"
#include "Model/AppModel.hpp"
#include "Model/PlaybackModel.hpp"
#include "Model/Route.hpp"
#include "Views/Common/AppActions.hpp"
#include "Views/Common/AppContext.hpp"

namespace lyrelle {

NowPlayingModel::NowPlayingModel(QObject* parent) : QObject(parent) {}

void NowPlayingModel::setContext(AppContext* context) {
    // Setting the same context again must not connect the signal twice.
    if (context == context_) {
        return;
    }
    Q_ASSERT_X(!context_, "NowPlayingModel", "the context is set once");
    context_ = context;
    connect(context->app()->playbackModel(), &PlaybackModel::queueChanged, this, &NowPlayingModel::follow);
    emit contextChanged();
    // The signal reports later changes only, so a track already playing is picked up here.
    follow();
}

QString NowPlayingModel::title() const {
    return track_ ? QString::fromStdString(track_->title) : QString();
}

QString NowPlayingModel::artistName() const {
    return track_ ? QString::fromStdString(track_->artistName) : QString();
}

QString NowPlayingModel::albumTitle() const {
    return track_ ? QString::fromStdString(track_->albumTitle) : QString();
}

QString NowPlayingModel::artworkID() const {
    return track_ && track_->artworkID ? QString::fromStdString(*track_->artworkID) : QString();
}

// Set only for a track with an external file URL, yet the value is the track's id, not that URL.
QString NowPlayingModel::externalKey() const {
    return track_ && track_->externalFileURL ? QString::fromStdString(track_->id) : QString();
}

void NowPlayingModel::openArtist() {
    if (context_ && isLibraryTrack()) {
        context_->actions()->navigate(Route{Route::Kind::artist, QString::fromStdString(track_->artistID)});
    }
}

void NowPlayingModel::openAlbum() {
    if (context_ && isLibraryTrack()) {
        context_->actions()->navigate(Route{Route::Kind::album, QString::fromStdString(track_->albumID)});
    }
}

void NowPlayingModel::follow() {
    const Track* current = context_->app()->playback().currentTrack();
    // A copy, so the getters never depend on the controller's pointer after this call.
    std::optional<Track> track = current ? std::optional<Track>(*current) : std::nullopt;
    // Compares values, not pointers: a queue change that leaves an equal track current emits
    // nothing.
    if (track != track_) {
        track_ = std::move(track);
        emit trackChanged();
    }
}

} // namespace lyrelle
