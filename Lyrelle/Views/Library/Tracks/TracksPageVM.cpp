/*
 * Fills the tracks page from the store one page at a time. load starts a run, readPage asks for
 * one page, and receive stores it and asks for the next until no cursor is left or trackLimit is
 * reached. The first load shows pages as they arrive, while a reload gathers them in incoming_ and
 * swaps the list once at the end. Sort and filter are read once per run and passed along, so all
 * its pages use the same order.
 */
#include "Views/Library/Tracks/TracksPageVM.hpp"

#include "Library/LibraryStore.hpp"
#include "Model/AppModel.hpp"
#include "Model/AppSettings.hpp"
#include "Model/LibraryReloader.hpp"
#include "Model/StoreBridge.hpp"
#include "Views/Common/AppActions.hpp"
#include "Views/Common/AppContext.hpp"
#include "Views/Common/SortOrders.hpp"
#include "Views/Common/ViewSettings.hpp"
#include "Views/Library/Tracks/TracksPageRules.hpp"

#include <iterator>
#include <utility>

namespace lyrelle {

TracksPageVM::TracksPageVM(QObject* parent) : ViewModel(parent) {
    connect(list_.rows(), &QAbstractItemModel::modelReset, this, &TracksPageVM::countChanged);
}

TracksPageVM::~TracksPageVM() = default;

void TracksPageVM::attach(AppContext& context) {
    list_.setContext(&context);
    AppModel& app = *context.app();
    loader_.attach(app);
    connect(&app, &AppModel::isOnlineChanged, this, &TracksPageVM::filteredChanged);
    connect(&app.settings(), &AppSettings::downloadedOnlyChanged, this, &TracksPageVM::filteredChanged);
    connect(context.viewSettings(), &ViewSettings::trackSortChanged, this, [this] {
        emit sortRawChanged();
        loader_.setKey(sortRaw());
    });
    loader_.show(sortRaw());
}

void TracksPageVM::load(std::uint64_t run, const std::stop_token& stop) {
    AppModel& app = *context_->app();
    // Pages still arriving for an earlier run no longer match this number, and receive drops them.
    reading_ = run;
    // Fixed for the whole run, even though loaded_ turns true at its first page. A reload keeps
    // the old rows visible, so the list does not shrink to one page and grow again.
    showsPages_ = !loaded_;
    received_ = 0;
    incoming_.clear();
    readPage(run, stop, TracksPageRules::sort(sortRaw()), LibraryReloader::downloadedOnly(app), std::nullopt);
}

void TracksPageVM::readPage(std::uint64_t run, const std::stop_token& stop, TrackSort sort, bool filter,
                            const std::optional<TrackCursor>& after) {
    // No cursor means the start of the list, which has its own page size.
    const std::int64_t rows = after ? pageRows : firstPageRows;
    loader_.bridge().fetch(
        *this, stop,
        [sort, filter, rows, after](LibraryStore& store) {
            return store.trackPage(sort, filter, rows, after);
        },
        [run, stop, sort, filter](TracksPageVM& page, TrackPage result) {
            page.receive(run, stop, sort, filter, std::move(result));
        });
}

void TracksPageVM::receive(std::uint64_t run, const std::stop_token& stop, TrackSort sort, bool filter,
                           TrackPage page) {
    if (run != reading_) {
        return;
    }
    // Cannot wrap below zero: a page is cut to the room left, so received_ never passes the limit.
    // Were the limit 1000 with 900 received, a page of 200 would be cut to 100 and its cursor
    // dropped, which ends the reading. An exact fit ends it too.
    const std::size_t room = std::size_t(trackLimit) - received_;
    if (page.tracks.size() >= room) {
        page.tracks.resize(room);
        page.next.reset();
    }
    // Must be taken before received_ grows, or the first page would be appended to the old rows
    // and not replace them.
    const bool first = received_ == 0;
    received_ += page.tracks.size();
    if (!showsPages_) {
        incoming_.insert(incoming_.end(), std::make_move_iterator(page.tracks.begin()),
                         std::make_move_iterator(page.tracks.end()));
    } else if (first) {
        apply(run, std::move(page.tracks));
    } else {
        list_.rows()->appendTracks(std::move(page.tracks));
        emit countChanged();
    }
    if (page.next) {
        readPage(run, stop, sort, filter, page.next);
    } else if (!showsPages_) {
        // Only a gathering run has rows left to show here; otherwise each page is already in the
        // list.
        apply(run, std::exchange(incoming_, {}));
    }
}

void TracksPageVM::apply(std::uint64_t run, std::vector<Track> tracks) {
    if (loader_.admit("tracks", run)) {
        list_.rows()->setTracks(std::move(tracks));
    }
    if (loader_.admit("loaded", run) && !loaded_) {
        loaded_ = true;
        emit loadedChanged();
        // Announced again because subtitle stays empty until loaded_ is true, which it was not yet
        // when the rows were set above.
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

QVariantList TracksPageVM::sortOrders() {
    return lyrelle::sortOrders<TrackSort>(allTrackSorts, TracksPageRules::sortLabel);
}

void TracksPageVM::setSortRaw(const QString& raw) {
    if (context_) {
        // Only writes the setting; the page reloads through the trackSortChanged connection made
        // in attach.
        context_->viewSettings()->setTrackSort(raw);
    }
}

void TracksPageVM::shuffle() {
    if (context_ && canShuffle()) {
        context_->actions()->playShuffled(list_.rows()->tracks());
    }
}

} // namespace lyrelle
