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
    connect(albums(), &QAbstractItemModel::modelReset, this, &AlbumsPageVM::subtitleChanged);
}

AlbumsPageVM::~AlbumsPageVM() = default;

void AlbumsPageVM::setContext(AppContext* context) {
    if (context == context_) {
        return;
    }
    Q_ASSERT_X(!context_, "AlbumsPageVM", "the context is set once");
    context_ = context;
    AppModel& app = *context->app();
    bridge_ = std::make_unique<SessionStoreBridge>(app);
    setActions(context, bridge_.get());
    connect(&app, &AppModel::isOnlineChanged, this, &AlbumsPageVM::filteredChanged);
    connect(&app.settings(), &AppSettings::downloadedOnlyChanged, this, &AlbumsPageVM::filteredChanged);
    reloader_ = std::make_unique<LibraryReloader>(
        app, [this](const LibraryReloader::Run& run) { load(run.number, run.stop); },
        LibraryReloader::defaultRevisionPause);
    connect(context->viewSettings(), &ViewSettings::albumSortChanged, this, [this] {
        emit sortRawChanged();
        reloader_->setKey(sortRaw());
    });
    emit contextChanged();
    // The empty state's texts read the filter, which the context brings.
    emit filteredChanged();
    reloader_->show(sortRaw());
}

void AlbumsPageVM::load(std::uint64_t run, const std::stop_token& stop) {
    AppModel& app = *context_->app();
    if (!app.session()) {
        apply(run, {});
        return;
    }
    const AlbumSort sort = AlbumRules::sort(sortRaw());
    const bool filter = LibraryReloader::downloadedOnly(app);
    bridge_->fetch(
        *this, stop, [sort, filter](LibraryStore& store) { return store.albums(sort, filter, albumLimit); },
        [run](AlbumsPageVM& page, std::vector<Album> albums) { page.apply(run, std::move(albums)); });
}

void AlbumsPageVM::apply(std::uint64_t run, std::vector<Album> albums) {
    if (applied_.admit("albums", run)) {
        this->albums()->setAlbums(std::move(albums));
    }
    if (applied_.admit("loaded", run) && !loaded_) {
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
