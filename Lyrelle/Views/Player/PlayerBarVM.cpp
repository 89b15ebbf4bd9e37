/*
 * Feeds the player bar with the current track, its favorite flag and its context menu. Queue,
 * library and session changes all lead to follow(), which updates the track copy and then has
 * refreshFavorite() read the flag from the store. The answer arrives in apply(), which drops it if
 * a newer refresh has begun, sets the heart and passes the store's copy on to the player. The
 * track's texts thus come from the player, while the heart comes from the store.
 */
#include "Views/Player/PlayerBarVM.hpp"

#include "Audio/PlaybackController.hpp"
#include "Library/LibraryStore.hpp"
#include "Model/AppModel.hpp"
#include "Model/PlaybackModel.hpp"
#include "Model/StoreBridge.hpp"
#include "Views/Common/AppActions.hpp"
#include "Views/Common/AppContext.hpp"

#include <utility>

namespace lyrelle {

namespace {

// A missing value becomes an empty string.
QString text(const std::optional<std::string>& value) {
    return value ? QString::fromStdString(*value) : QString();
}

} // namespace

PlayerBarVM::PlayerBarVM(QObject* parent) : ViewModel(parent) {}

PlayerBarVM::~PlayerBarVM() = default;

void PlayerBarVM::attach(AppContext& context) {
    menu_.setContext(&context);
    AppModel& app = *context.app();
    // A bridge that is already set is kept; the session's own is made only when there is none.
    if (!bridge_) {
        sessionBridge_ = std::make_unique<SessionStoreBridge>(app);
        bridge_ = sessionBridge_.get();
    }
    connect(app.playbackModel(), &PlaybackModel::queueChanged, this, &PlayerBarVM::follow);
    connect(&app, &AppModel::libraryRevisionChanged, this, &PlayerBarVM::follow);
    // A session opened or closed with the revision where it stood.
    connect(&app, &AppModel::phaseChanged, this, [this] {
        // The track and the revision, and so the refresh key, may be the same as before;
        // cancelling first makes follow() read the flag from the new session.
        refresh_.cancel();
        follow();
    });
    follow();
}

QString PlayerBarVM::title() const {
    return track_ ? QString::fromStdString(track_->title) : QStringLiteral("Aucun titre");
}

QString PlayerBarVM::subtitle() const {
    if (!track_) {
        return QStringLiteral("Choisissez un album pour commencer");
    }
    QStringList parts;
    // Empty parts are skipped so that no separator is left hanging: a track without an album shows
    // its artist alone.
    for (const std::string* part : {&track_->artistName, &track_->albumTitle}) {
        if (!part->empty()) {
            parts.append(QString::fromStdString(*part));
        }
    }
    return parts.join(QStringLiteral(" — "));
}

QString PlayerBarVM::artistLine() const {
    // Without a track this is a single space, not an empty string.
    return track_ ? QString::fromStdString(track_->artistName) : QStringLiteral(" ");
}

QString PlayerBarVM::artworkID() const {
    return track_ ? text(track_->artworkID) : QString();
}

QString PlayerBarVM::externalKey() const {
    return track_ && track_->externalFileURL ? QString::fromStdString(track_->id) : QString();
}

QString PlayerBarVM::heartTooltip() const {
    return heartFilled_ ? QStringLiteral("Retirer des favoris") : QStringLiteral("Ajouter aux favoris");
}

void PlayerBarVM::toggleFavorite() {
    if (!context_ || !showHeart()) {
        return;
    }
    context_->actions()->toggleFavorite(*track_);
    // The revision may not have moved yet, which would leave the key as it was; cancelling first
    // forces a new read after the toggle.
    refresh_.cancel();
    refreshFavorite();
}

void PlayerBarVM::toggleNowPlaying() {
    if (!context_ || !track_) {
        return;
    }
    AppModel& app = *context_->app();
    // Flips the app's own flag, so the panel's state is held there and not in this class.
    app.setShowNowPlaying(!app.showNowPlaying());
}

QVariantList PlayerBarVM::menu() {
    // No track gives an empty menu; otherwise the menu is opened for a list holding just the
    // current track.
    if (!track_) {
        return {};
    }
    return menu_.open({*track_});
}

void PlayerBarVM::trigger(int entry, int child) {
    menu_.trigger(entry, child);
}

// Needs context_ to be set. The track is updated before the flag is read, because
// refreshFavorite() takes its id from track_.
void PlayerBarVM::follow() {
    const Track* current = context_->app()->playback().currentTrack();
    std::optional<Track> track = current ? std::optional<Track>(*current) : std::nullopt;
    if (track != track_) {
        track_ = std::move(track);
        emit trackChanged();
    }
    // Runs even when the track is the same: a library change also leads here and may have altered
    // the flag alone.
    refreshFavorite();
}

// Reads the current track's flag again, unless a read for this track and revision already runs.
void PlayerBarVM::refreshFavorite() {
    // For track "abc" at revision 7 the key is "abc-7"; without a track it is "-7".
    const QString key = (track_ ? QString::fromStdString(track_->id) : QString()) + QLatin1Char('-') +
                        QString::number(context_->app()->libraryRevision());
    refresh_.start(key, [this](const KeyedTask::Run& run) {
        // With no track or no session there is no flag to read, so the heart is emptied at once.
        if (!track_ || !context_->app()->session()) {
            setHeart(false);
            return;
        }
        // Not cancelled: a newer refresh only makes this one's answer stale.
        bridge_->fetch(
            *this, std::stop_token{}, [id = track_->id](LibraryStore& store) { return store.track(id); },
            [number = run.number](PlayerBarVM& model, std::optional<Track> track) {
                // The run's number travels with the answer, so that apply() can tell whether it is
                // still the newest.
                model.apply(number, std::move(track));
            });
    });
}

// A late answer for an earlier track or revision carries an older number and is dropped, so it
// cannot set the heart of the track now shown. A track missing from the store changes nothing
// either.
void PlayerBarVM::apply(std::uint64_t refresh, std::optional<Track> track) {
    if (refresh != refresh_.runCount() || !track) {
        return;
    }
    setHeart(track->favorite);
    // The queue's copy carries the store's flag and metadata for every other player view.
    context_->app()->playback().refreshTracks({*track});
}

// Emits only on a real change, so repeated refreshes with the same flag stay silent.
void PlayerBarVM::setHeart(bool filled) {
    if (filled == heartFilled_) {
        return;
    }
    heartFilled_ = filled;
    emit heartChanged();
}

} // namespace lyrelle
