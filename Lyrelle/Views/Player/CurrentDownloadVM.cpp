/*
 * Follows one track by id and derives its download button from the store's copy and the live
 * progress. load() fetches the copy, apply() accepts only the newest answer, and follow()
 * recomputes the button, also on each progress change without a new read. A click goes through
 * download(): it acts at once if the copy matches the id, else it is remembered until apply() has
 * brought the copy.
 */
#include "Views/Player/CurrentDownloadVM.hpp"

#include "Library/LibraryStore.hpp"
#include "Model/AppModel.hpp"
#include "Model/StoreBridge.hpp"
#include "Views/Common/AppActions.hpp"
#include "Views/Common/AppContext.hpp"

#include <utility>

namespace lyrelle {

CurrentDownloadVM::CurrentDownloadVM(QObject* parent) : ViewModel(parent) {}

CurrentDownloadVM::~CurrentDownloadVM() = default;

void CurrentDownloadVM::attach(AppContext& context) {
    AppModel& app = *context.app();
    // A bridge given through setStoreBridge() before attaching is kept; otherwise the view model
    // makes and owns one for the session.
    if (!bridge_) {
        sessionBridge_ = std::make_unique<SessionStoreBridge>(app);
        bridge_ = sessionBridge_.get();
    }
    connect(&app, &AppModel::libraryRevisionChanged, this, &CurrentDownloadVM::load);
    // A session opened or closed with the revision where it stood.
    connect(&app, &AppModel::phaseChanged, this, [this] {
        // The load's key holds only the id and the revision, both unchanged here, so the old run
        // is cancelled for load() to read again.
        task_.cancel();
        load();
    });
    connect(&app, &AppModel::liveProgressChanged, this, &CurrentDownloadVM::follow);
    load();
}

void CurrentDownloadVM::setTrackID(const QString& id) {
    if (id == trackID_) {
        return;
    }
    trackID_ = id;
    // A waiting click was meant for the former id. It is dropped before load(), which may call
    // apply() at once and would otherwise download the new track.
    downloadWaiting_ = false;
    emit trackIDChanged();
    load();
}

QString CurrentDownloadVM::kind() const {
    using Kind = CurrentDownloadRules::Button::Kind;
    switch (button_.kind) {
    case Kind::ring:
        return QStringLiteral("ring");
    case Kind::downloaded:
        return QStringLiteral("downloaded");
    case Kind::offer:
        return QStringLiteral("offer");
    case Kind::none:
        break;
    }
    return QStringLiteral("none");
}

void CurrentDownloadVM::load() {
    if (!context_) {
        return;
    }
    const AppModel& app = *context_->app();
    // The id and the library revision form the key, such as "abc-7"; a change of either one asks
    // for a new read.
    task_.start(trackID_ + QLatin1Char('-') + QString::number(app.libraryRevision()),
                [this, &app](const KeyedTask::Run& run) {
                    // With nothing to read, the empty result is applied directly, which clears the
                    // copy and the button.
                    if (!app.session() || trackID_.isEmpty()) {
                        apply(run.number, std::nullopt);
                        return;
                    }
                    bridge_->fetch(
                        *this, run.stop,
                        [id = trackID_.toStdString()](LibraryStore& store) { return store.track(id); },
                        [number = run.number](CurrentDownloadVM& state, std::optional<Track> track) {
                            state.apply(number, std::move(track));
                        });
                });
}

void CurrentDownloadVM::apply(std::uint64_t run, std::optional<Track> track) {
    // Only the newest load: the store's answers may come back in any order.
    if (run != task_.runCount()) {
        return;
    }
    track_ = std::move(track);
    // The button must be updated before a waiting click is handled, since downloadLoaded() decides
    // by button_.kind.
    follow();
    // The flag is cleared as it is read, so one click is acted on once at most. If the store had
    // no such track, the click ends here.
    if (std::exchange(downloadWaiting_, false)) {
        downloadLoaded();
    }
}

void CurrentDownloadVM::follow() {
    std::optional<LiveProgress> live;
    if (context_ && track_) {
        const LiveProgressMap& running = context_->app()->liveProgress();
        // Looked up by the copy's id, not by trackID_: between two loads the ring belongs to the
        // track still shown.
        if (const auto entry = running.find(track_->id); entry != running.end()) {
            live = entry->second;
        }
    }
    const CurrentDownloadRules::Button button = CurrentDownloadRules::button(track_, live);
    if (button == button_) {
        return;
    }
    button_ = button;
    emit buttonChanged();
}

void CurrentDownloadVM::download() {
    if (!downloadLoaded()) {
        // Without an id no copy will come, so there is nothing to wait for.
        downloadWaiting_ = !trackID_.isEmpty();
    }
}

// Returns whether the click was dealt with, not whether a download began: a track already
// downloaded or downloading gives true and does nothing. False means that the copy is missing or
// belongs to another track.
bool CurrentDownloadVM::downloadLoaded() {
    if (!context_ || !track_ || QString::fromStdString(track_->id) != trackID_) {
        return false;
    }
    if (button_.kind == CurrentDownloadRules::Button::Kind::offer) {
        context_->actions()->downloadTracks({*track_});
    }
    return true;
}

} // namespace lyrelle
