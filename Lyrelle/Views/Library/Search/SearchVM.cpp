/*
 * Runs the library search behind the search page. A change of text, connection, filter or library
 * revision reaches follow, which parks the keyed run in waiting_ and restarts the debounce timer.
 * When the timer ends, endDebounce takes the parked run and sends it to the store, and apply fills
 * the three lists from the answer. The text travels with its run and ends in searched_, which is
 * how the page knows which text its results belong to.
 */
#include "Views/Library/Search/SearchVM.hpp"

#include "Library/LibraryStore.hpp"
#include "Model/AppModel.hpp"
#include "Model/AppSettings.hpp"
#include "Model/LibraryReloader.hpp"
#include "Model/StoreBridge.hpp"
#include "Views/Common/AppActions.hpp"
#include "Views/Common/AppContext.hpp"
#include "Views/Library/Search/SearchRules.hpp"

namespace lyrelle {

SearchVM::SearchVM(QObject* parent) : ViewModel(parent) {
    debounce_.setSingleShot(true);
    debounce_.setInterval(debounce);
    connect(&debounce_, &QTimer::timeout, this, &SearchVM::endDebounce);
}

SearchVM::~SearchVM() = default;

void SearchVM::attach(AppContext& context) {
    AppModel& app = *context.app();
    // bridge_ does not own: it points to the caller's bridge or to the one sessionBridge_ holds.
    // It must be settled before albums_ receives it below.
    if (!bridge_) {
        sessionBridge_ = std::make_unique<SessionStoreBridge>(app);
        bridge_ = sessionBridge_.get();
    }
    tracks_.setContext(&context);
    albums_.setActions(&context, bridge_);
    // The empty state's title reads the text and its message the filter, both as they are now.
    const auto shownChanged = [this] {
        emit emptyStateChanged();
        follow();
    };
    connect(&app, &AppModel::searchTextChanged, this, shownChanged);
    connect(&app, &AppModel::isOnlineChanged, this, shownChanged);
    connect(&app.settings(), &AppSettings::downloadedOnlyChanged, this, shownChanged);
    connect(&app, &AppModel::libraryRevisionChanged, this, &SearchVM::follow);
    follow();
}

bool SearchVM::filter() const {
    return LibraryReloader::downloadedOnly(*context_->app());
}

void SearchVM::follow() {
    const AppModel& app = *context_->app();
    task_.start(SearchRules::taskID(app.searchText(), app.libraryRevision(), filter()),
                [this, &app](const KeyedTask::Run& run) {
                    // Overwrites a run still waiting, which is then never sent. Starting a running
                    // timer restarts it, so changes at 0, 50 and 100 ms give one search, at 190
                    // ms.
                    waiting_ = run;
                    query_ = app.searchText();
                    debounce_.start();
                });
}

void SearchVM::endDebounce() {
    // This can also be called directly while the timer still counts. Stopping it and emptying
    // waiting_ keep the same run from being sent twice.
    debounce_.stop();
    const std::optional<KeyedTask::Run> run = std::exchange(waiting_, std::nullopt);
    if (!run || run->stop.stop_requested() || !context_->app()->session()) {
        return;
    }
    // Once sent, a search's answer is applied unless a newer one has been; a superseded search
    // that has not reached the store yet never does.
    bridge_->fetch(
        *this, run->stop,
        [query = query_.toStdString(), filtered = filter()](LibraryStore& store) {
            return store.search(query, filtered);
        },
        [number = run->number, query = query_](SearchVM& page, LibraryStore::SearchResults results) {
            page.apply(number, query, std::move(results));
        });
}

void SearchVM::apply(std::uint64_t run, const QString& query, LibraryStore::SearchResults results) {
    // Stores answer in any order: an older search never replaces a newer one's results.
    if (!applied_.admit("results", run)) {
        return;
    }
    artists_.setArtists(std::move(results.artists));
    albums_.albums()->setAlbums(std::move(results.albums));
    tracks_.rows()->setTracks(std::move(results.tracks));
    // Set after the lists and before the signals, so showsEmptyState sees results and text that
    // match. If "ab" found nothing but "abb" is now typed, the texts differ and the empty state
    // stays hidden.
    searched_ = query;
    emit resultsChanged();
    emit emptyStateChanged();
}

bool SearchVM::showsEmptyState() const {
    return context_ && SearchRules::showsEmptyState(!hasArtists() && !hasAlbums() && !hasTracks(), searched_,
                                                    context_->app()->searchText());
}

QString SearchVM::emptyTitle() const {
    return context_ ? SearchRules::emptyTitle(context_->app()->searchText()) : QString();
}

QString SearchVM::emptyMessage() const {
    return context_ ? SearchRules::emptyMessage(filter()) : QString();
}

void SearchVM::openArtist(int row) {
    const std::vector<Artist>& all = artists_.artists();
    if (row >= 0 && std::size_t(row) < all.size()) {
        context_->actions()->navigate(
            Route{Route::Kind::artist, QString::fromStdString(all[std::size_t(row)].id)});
    }
}

} // namespace lyrelle
