/*
 * Turns the player's single observer callback into one Qt signal per property, and passes the
 * views' commands on to the player. It keeps no copy of the playback state: getters read the
 * controller at each call, so a view that rereads after a signal gets the current value. Commands
 * emit nothing themselves; their effect comes back through the observer and `announce`. In the
 * other direction, a change in the settings leads to a fresh engine configuration being applied.
 */
#include "Model/PlaybackModel.hpp"

#include "Audio/PlaybackController.hpp"
#include "Model/AppSettings.hpp"

#include <QPointer>

namespace lyrelle {

PlaybackModel::PlaybackModel(PlaybackController& playback, AppSettings& settings, QObject* parent)
    : QObject(parent), playback_(playback) {
    // The player cannot drop an observer: one that outlives this model does nothing.
    playback_.observe([guard = QPointer(this)](PlaybackProperty property) {
        if (guard) {
            guard->announce(property);
        }
    });
    // The stored settings at once, then once per change whoever made it (a control, a command, a
    // settings page or none alive): a drag hands the engine no more settings than it reports moves.
    playback_.apply(settings.audioConfig());
    // Each of these signals applies the whole configuration, not just the value that changed, so
    // the engine never has to merge a partial update. A new engine setting needs its signal in
    // this list, or its changes wait for one of the others to fire.
    for (const auto changed :
         {&AppSettings::volumeChanged, &AppSettings::eqEnabledChanged, &AppSettings::eqGainsChanged,
          &AppSettings::preampChanged, &AppSettings::crossfadeChanged, &AppSettings::directModeChanged}) {
        // With `this` as context, the connection ends when the model or the settings object is
        // destroyed, so neither captured pointer nor reference is used after that.
        connect(&settings, changed, this, [this, &settings] { playback_.apply(settings.audioConfig()); });
    }
}

void PlaybackModel::announce(PlaybackProperty property) {
    switch (property) {
    case PlaybackProperty::queue:
        // One signal serves five properties: `hasTrack`, `currentTrackID`, `isExternalFile`,
        // `shuffle` and `repeatMode`. A change of mode therefore makes views reread the track's
        // properties too.
        emit queueChanged();
        return;
    case PlaybackProperty::isPlaying:
        emit isPlayingChanged();
        return;
    case PlaybackProperty::isBuffering:
        emit isBufferingChanged();
        return;
    case PlaybackProperty::position:
        emit positionChanged();
        return;
    case PlaybackProperty::duration:
        emit durationChanged();
        return;
    case PlaybackProperty::bufferedFraction:
        emit bufferedFractionChanged();
        return;
    case PlaybackProperty::info:
        emit infoChanged();
        return;
    case PlaybackProperty::sourceKind:
        emit sourceKindChanged();
        return;
    case PlaybackProperty::isRendition:
        emit isRenditionChanged();
        return;
    case PlaybackProperty::outputSampleRate:
        emit outputSampleRateChanged();
        return;
    case PlaybackProperty::message:
        emit messageChanged();
        return;
    case PlaybackProperty::settings:
        emit engineSettingsChanged();
        return;
    case PlaybackProperty::revision:
        // No property of this model depends on the revision, so nothing is emitted.
        return;
    }
}

bool PlaybackModel::hasTrack() const {
    return playback_.currentTrack() != nullptr;
}

QString PlaybackModel::currentTrackID() const {
    const Track* track = playback_.currentTrack();
    // With no current track the id is a null string, which QML sees as an empty one.
    return track ? QString::fromStdString(track->id) : QString();
}

bool PlaybackModel::isExternalFile() const {
    const Track* track = playback_.currentTrack();
    return track && track->externalFileURL.has_value();
}

bool PlaybackModel::shuffle() const {
    return playback_.queue().shuffle();
}

QString PlaybackModel::repeatMode() const {
    const std::string_view mode = text(playback_.queue().repeatMode());
    // The length is passed along because a `string_view` need not end in a null character.
    return QString::fromLatin1(mode.data(), qsizetype(mode.size()));
}

bool PlaybackModel::isPlaying() const {
    return playback_.isPlaying();
}

bool PlaybackModel::isBuffering() const {
    return playback_.isBuffering();
}

double PlaybackModel::position() const {
    return playback_.position();
}

double PlaybackModel::duration() const {
    return playback_.duration();
}

double PlaybackModel::bufferedFraction() const {
    return playback_.bufferedFraction();
}

QString PlaybackModel::sourceKind() const {
    const std::optional<SourceKind> kind = playback_.sourceKind();
    // The kind is absent while nothing is loaded, and the view then gets an empty string instead
    // of a name.
    if (!kind) {
        return {};
    }
    const std::string_view name = text(*kind);
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

bool PlaybackModel::isRendition() const {
    return playback_.isRendition();
}

bool PlaybackModel::hasInfo() const {
    return playback_.info().has_value();
}

double PlaybackModel::outputSampleRate() const {
    return playback_.outputSampleRate();
}

void PlaybackModel::togglePlay() {
    playback_.togglePlay();
}

void PlaybackModel::previous() {
    playback_.previous();
}

void PlaybackModel::next() {
    playback_.next();
}

void PlaybackModel::toggleShuffle() {
    playback_.toggleShuffle();
}

void PlaybackModel::cycleRepeat() {
    playback_.cycleRepeat();
}

void PlaybackModel::seek(double seconds) {
    playback_.seek(seconds);
}

void PlaybackModel::skip(double seconds) {
    playback_.skip(seconds);
}

QString PlaybackModel::message() const {
    const auto& message = playback_.message();
    // The absence of a failure and an empty text look the same to the views.
    return message ? QString::fromStdString(*message) : QString();
}

} // namespace lyrelle
