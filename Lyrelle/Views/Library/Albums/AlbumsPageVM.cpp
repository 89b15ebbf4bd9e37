/*
 * Loads the albums in the stored order and tells QML when the list, the subtitle or the
 * empty-state texts change. setContext leads to attach, which wires the signals and starts the
 * first load; a run then goes from load through the store bridge to apply. setSortRaw only writes
 * the setting: the setting's change signal comes back through the connection made in attach and
 * gives the loader its new key, so a change made elsewhere takes the same path.
 */
#include "Views/Library/Albums/AlbumsPageVM.hpp"

#include "Library/LibraryStore.hpp"
#include "Model/AppModel.hpp"
#include "Model/AppSettings.hpp"
#include "Model/LibraryReloader.hpp"
#include "Model/StoreBridge.hpp"
#include "Views/Common/AppContext.hpp"
#include "Views/Common/SortOrders.hpp"
#include "Views/Common/ViewSettings.hpp"
#include "Views/Library/Albums/AlbumRules.hpp"

namespace lyrelle {

AlbumsPageVM::AlbumsPageVM(QObject* parent) : AlbumShelfVM(parent) {
    // The subtitle and the empty state both depend on the row count and share this signal, so a
    // model reset must announce them.
    connect(albums(), &QAbstractItemModel::modelReset, this, &AlbumsPageVM::subtitleChanged);
}

AlbumsPageVM::~AlbumsPageVM() = default;

void AlbumsPageVM::setContext(AppContext* context) {
    context_.take(*this, context, [this](AppContext& taken) { attach(taken); });
}

void AlbumsPageVM::attach(AppContext& context) {
    AppModel& app = *context.app();
    loader_.attach(app);
    setActions(&context, &loader_.bridge());
    connect(&app, &AppModel::isOnlineChanged, this, &AlbumsPageVM::filteredChanged);
    connect(&app.settings(), &AppSettings::downloadedOnlyChanged, this, &AlbumsPageVM::filteredChanged);
    connect(context.viewSettings(), &ViewSettings::albumSortChanged, this, [this] {
        emit sortRawChanged();
        loader_.setKey(sortRaw());
    });
    loader_.show(sortRaw());
}

void AlbumsPageVM::load(std::uint64_t run, const std::stop_token& stop) {
    AppModel& app = *context_->app();
    const AlbumSort sort = AlbumRules::sort(sortRaw());
    const bool filter = LibraryReloader::downloadedOnly(app);
    // The query carries copies of the order and the filter, so it reads neither the page nor the
    // settings while it runs; the run number travels along for apply to check.
    loader_.bridge().fetch(
        *this, stop, [sort, filter](LibraryStore& store) { return store.albums(sort, filter, albumLimit); },
        [run](AlbumsPageVM& page, std::vector<Album> albums) { page.apply(run, std::move(albums)); });
}

void AlbumsPageVM::apply(std::uint64_t run, std::vector<Album> albums) {
    if (loader_.admit("albums", run)) {
        this->albums()->setAlbums(std::move(albums));
    }
    // loaded_ turns true once and stays so. The subtitle is announced again because a reset from
    // setAlbums above came while loaded_ was still false, when subtitle() returned an empty text.
    if (loader_.admit("loaded", run) && !loaded_) {
        loaded_ = true;
        emit loadedChanged();
        emit subtitleChanged();
    }
}

QString AlbumsPageVM::subtitle() const {
    return AlbumRules::pageSubtitle(loaded_, count());
}

QString AlbumsPageVM::emptyTitle() const {
    return context_ ? AlbumRules::emptyTexts(LibraryReloader::downloadedOnly(*context_->app())).title
                    : QString();
}

QString AlbumsPageVM::emptyMessage() const {
    return context_ ? AlbumRules::emptyTexts(LibraryReloader::downloadedOnly(*context_->app())).message
                    : QString();
}

QString AlbumsPageVM::sortRaw() const {
    return context_ ? context_->viewSettings()->albumSort() : QString();
}

QVariantList AlbumsPageVM::sortOrders() {
    return lyrelle::sortOrders<AlbumSort>(allAlbumSorts, AlbumRules::sortLabel);
}

void AlbumsPageVM::setSortRaw(const QString& raw) {
    if (context_) {
        context_->viewSettings()->setAlbumSort(raw);
    }
}

} // namespace lyrelle
