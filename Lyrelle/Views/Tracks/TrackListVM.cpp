/*
 * Keeps a track list in step with the application and carries out what the user does on a row.
 * attach links model signals to the row model and to the follow methods, then runs the same
 * updates once for the starting state. activate tests playability before handing over to playRow,
 * which gives the whole list and the starting row to the actions. Menus pass through the menu
 * controller, opened by menuFor and run by trigger.
 */
#include "Views/Tracks/TrackListVM.hpp"

#include "Audio/PlaybackController.hpp"
#include "Audio/PlaybackError.hpp"
#include "Model/AppModel.hpp"
#include "Session/LibrarySession.hpp"
#include "Views/Common/AppActions.hpp"
#include "Views/Common/AppContext.hpp"
#include "Views/Tracks/TrackRowRules.hpp"

namespace lyrelle {

// followSession and followPlayer read context_ rather than the parameter, so the base class must
// have set it before calling this.
void TrackListVM::attach(AppContext& context) {
    menu_.setContext(&context);
    AppModel* app = context.app();
    connect(app, &AppModel::isOnlineChanged, this, [this, app] { rows_.setOnline(app->isOnline()); });
    // A session opens or closes with the phase or the account; downloads and store writes change
    // what is on this computer.
    connect(app, &AppModel::phaseChanged, this, &TrackListVM::followSession);
    connect(app, &AppModel::accountChanged, this, &TrackListVM::followSession);
    connect(app, &AppModel::libraryRevisionChanged, this, [this] { rows_.invalidateAvailability(); });
    connect(app, &AppModel::activeDownloadsChanged, this, [this] { rows_.invalidateAvailability(); });
    connect(app, &AppModel::playerStateChanged, this, &TrackListVM::followPlayer);
    rows_.setOnline(app->isOnline());
    followSession();
    followPlayer();
}

void TrackListVM::followSession() {
    const std::shared_ptr<LibrarySession> session = context_->app()->session();
    rows_.setHasSession(session != nullptr);
    // The weak pointer keeps the stored check from holding a closed session open; with no session,
    // lock gives null and the track counts as unavailable. Setting the check also drops answers
    // obtained from the previous session.
    rows_.setAvailabilityCheck([weak = std::weak_ptr(session)](const Track& track) {
        const auto open = weak.lock();
        return open && open->isAvailableOffline(track);
    });
}

void TrackListVM::followPlayer() {
    const PlaybackController& player = context_->app()->playback();
    const Track* current = player.currentTrack();
    rows_.setCurrentTrackID(current ? std::optional(current->id) : std::nullopt);
    // Compared separately from the track, so that moving to another track while still playing does
    // not emit playingChanged.
    if (player.isPlaying() != playing_) {
        playing_ = player.isPlaying();
        emit playingChanged();
    }
}

QVariantMap TrackListVM::stateCell(bool isCurrent, bool isPlaying, bool hovering, bool playable,
                                   int number) const {
    // Negative means no number, while 0 is still passed on as a number.
    const auto cell = TrackRowRules::stateCell(isCurrent, isPlaying, hovering, playable,
                                               number < 0 ? std::nullopt : std::optional<qint64>(number));
    return {{QStringLiteral("symbol"), cell.symbol},
            {QStringLiteral("text"), cell.text},
            {QStringLiteral("accent"), cell.accent}};
}

void TrackListVM::activate(int row) {
    if (row < 0 || row >= rows_.rowCount()) {
        return;
    }
    if (!rows_.isPlayable(row)) {
        // The player's own words for the track it could not play, shown as a notice, not an error.
        context_->actions()->toast(
            QString::fromStdString(PlaybackError::notAvailableOffline().localizedDescription()), false);
        return;
    }
    playRow(row);
}

void TrackListVM::playRow(int row) {
    if (row >= 0 && row < rows_.rowCount()) {
        context_->actions()->play(rows_.tracks(), row);
    }
}

QVariantList TrackListVM::menuFor(int row) {
    if (row < 0 || row >= rows_.rowCount()) {
        return {};
    }
    const Track& track = rows_.tracks()[std::size_t(row)];
    // Stays empty outside a playlist, which tells the menu that there is no removal to offer.
    std::function<void()> removal;
    if (playlistRemoval_) {
        // The callback can run after this object is gone or the list has changed, so it holds a
        // guarded pointer and its own copy of the id instead of the track reference.
        removal = [guard = QPointer(this), row, trackID = QString::fromStdString(track.id)] {
            if (guard) {
                emit guard->removeRequested(row, trackID);
            }
        };
    }
    return menu_.open({track}, std::move(removal));
}

void TrackListVM::trigger(int entry, int child) {
    menu_.trigger(entry, child);
}

} // namespace lyrelle
