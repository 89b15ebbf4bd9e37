/*
 * Feeds the tracks page: the reloader decides when to load, `load` queries the store through the
 * bridge, and `apply` puts the result into the list's rows. Each load carries its run number to
 * `apply`, where `applied_` decides whether that run may still change the page. Nothing loads
 * until `setContext` has wired the parts together.
 */
#include "Views/TracksPageVM.hpp"

#include "Library/LibraryStore.hpp"
#include "Model/AppModel.hpp"
#include "Model/AppSettings.hpp"
#include "Model/LibraryReloader.hpp"
#include "Model/StoreBridge.hpp"
#include "Views/AppActions.hpp"
#include "Views/AppContext.hpp"
#include "Views/TracksPageRules.hpp"
#include "Views/ViewSettings.hpp"

namespace lyrelle {

TracksPageVM::TracksPageVM(QObject* parent) : QObject(parent) {
    connect(list_.rows(), &QAbstractItemModel::modelReset, this, &TracksPageVM::countChanged);
}

// Defined here because the header only declares the reloader and the bridge, and their owning
// pointers need the complete types to delete them.
TracksPageVM::~TracksPageVM() = default;

void TracksPageVM::setContext(AppContext* context) {
    if (context == context_) {
        return;
    }
    Q_ASSERT_X(!context_, "TracksPageVM", "the context is set once");
    context_ = context;
    list_.setContext(context);
    AppModel& app = *context->app();
    // Made before the reloader, whose runs call `load`, which uses the bridge.
    bridge_ = std::make_unique<SessionStoreBridge>(app);
    connect(&app, &AppModel::isOnlineChanged, this, &TracksPageVM::filteredChanged);
    connect(&app.settings(), &AppSettings::downloadedOnlyChanged, this, &TracksPageVM::filteredChanged);
    reloader_ = std::make_unique<LibraryReloader>(
        app, [this](const LibraryReloader::Run& run) { load(run.number, run.stop); },
        LibraryReloader::defaultRevisionPause);
    connect(context->viewSettings(), &ViewSettings::trackSortChanged, this, [this] {
        emit sortRawChanged();
        reloader_->setKey(sortRaw());
    });
    emit contextChanged();
    // The empty state's texts read the filter, which the context brings.
    emit filteredChanged();
    reloader_->show(sortRaw());
}

void TracksPageVM::load(std::uint64_t run, const std::stop_token& stop) {
    AppModel& app = *context_->app();
    if (!app.session()) {
        // Having no session still counts as a finished run, so the page becomes loaded and can
        // show its empty state.
        apply(run, {});
        return;
    }
    // The order and filter are read here and captured by value, so the query itself touches
    // neither the page nor the settings.
    const TrackSort sort = TracksPageRules::sort(sortRaw());
    const bool filter = LibraryReloader::downloadedOnly(app);
    bridge_->fetch(
        *this, stop,
        [sort, filter](LibraryStore& store) { return store.tracks(sort, filter, trackLimit, 0); },
        [run](TracksPageVM& page, std::vector<Track> tracks) { page.apply(run, std::move(tracks)); });
}

void TracksPageVM::apply(std::uint64_t run, std::vector<Track> tracks) {
    // Rows go in before `loaded_` turns true; the other way round, a first load would briefly show
    // the empty state.
    if (applied_.admit("tracks", run)) {
        list_.rows()->setTracks(std::move(tracks));
    }
    if (applied_.admit("loaded", run) && !loaded_) {
        loaded_ = true;
        emit loadedChanged();
        // The subtitle and empty state also depend on `loaded_`, so they must be announced even if
        // the number of rows stayed at 0.
        emit countChanged();
    }
}

QString TracksPageVM::subtitle() const {
    return TracksPageRules::subtitle(loaded_, count());
}

QString TracksPageVM::emptyTitle() const {
    if (!context_) {
        return {};
    }
    const AppModel& app = *context_->app();
    return TracksPageRules::emptyTitle(app.settings().downloadedOnly(), app.isOnline());
}

QString TracksPageVM::sortRaw() const {
    return context_ ? context_->viewSettings()->trackSort() : QString();
}

void TracksPageVM::setSortRaw(const QString& raw) {
    if (context_) {
        context_->viewSettings()->setTrackSort(raw);
    }
}

void TracksPageVM::shuffle() {
    // An empty list is never handed to the player.
    if (context_ && canShuffle()) {
        context_->actions()->playShuffled(list_.rows()->tracks());
    }
}

} // namespace lyrelle
