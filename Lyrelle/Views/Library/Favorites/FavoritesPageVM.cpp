#include "Views/Library/Favorites/FavoritesPageVM.hpp"

#include "Library/LibraryStore.hpp"
#include "Model/AppModel.hpp"
#include "Model/LibraryReloader.hpp"
#include "Model/StoreBridge.hpp"
#include "Views/Common/AppActions.hpp"
#include "Views/Common/AppContext.hpp"
#include "Views/Library/Tracks/TracksPageRules.hpp"

namespace lyrelle {

FavoritesPageVM::FavoritesPageVM(QObject* parent) : QObject(parent) {
    connect(list_.rows(), &QAbstractItemModel::modelReset, this, &FavoritesPageVM::sectionsChanged);
    connect(list_.rows(), &QAbstractItemModel::modelReset, this, &FavoritesPageVM::canDownloadChanged);
    connect(shelf_.albums(), &QAbstractItemModel::modelReset, this, &FavoritesPageVM::sectionsChanged);
}

FavoritesPageVM::~FavoritesPageVM() = default;

void FavoritesPageVM::setContext(AppContext* context) {
    if (context == context_) {
        return;
    }
    Q_ASSERT_X(!context_, "FavoritesPageVM", "the context is set once");
    context_ = context;
    list_.setContext(context);
    AppModel& app = *context->app();
    bridge_ = std::make_unique<SessionStoreBridge>(app);
    shelf_.setActions(context, bridge_.get());
    connect(&app, &AppModel::isOnlineChanged, this, &FavoritesPageVM::canDownloadChanged);
    reloader_ = std::make_unique<LibraryReloader>(
        app, [this](const LibraryReloader::Run& run) { load(run.number, run.stop); },
        LibraryReloader::defaultRevisionPause);
    emit contextChanged();
    reloader_->show(QString());
}

void FavoritesPageVM::load(std::uint64_t run, const std::stop_token& stop) {
    if (!context_->app()->session()) {
        return;
    }
    const bool filter = LibraryReloader::downloadedOnly(*context_->app());
    bridge_->fetch(
        *this, stop, [filter](LibraryStore& store) { return store.favoriteTracks(filter); },
        [run, stop](FavoritesPageVM& page, std::vector<Track> tracks) {
            if (page.applied_.admit("tracks", run)) {
                page.list_.rows()->setTracks(std::move(tracks));
            }
            // Read only now, so the new tracks may show beside the previous albums for a moment.
            page.bridge_->fetch(
                page, stop, [](LibraryStore& store) { return store.favoriteAlbums(); },
                [run](FavoritesPageVM& again, std::vector<Album> albums) {
                    again.applyAlbums(run, std::move(albums));
                });
        });
}

void FavoritesPageVM::applyAlbums(std::uint64_t run, std::vector<Album> albums) {
    const AppModel& app = *context_->app();
    // The filter as it is for each album, not as it was when the load began.
    std::erase_if(albums, [&app](const Album& album) {
        return LibraryReloader::downloadedOnly(app) && album.downloadedCount < 1;
    });
    if (applied_.admit("albums", run)) {
        shelf_.albums()->setAlbums(std::move(albums));
    }
    if (applied_.admit("loaded", run) && !loaded_) {
        loaded_ = true;
        emit loadedChanged();
        emit sectionsChanged();
    }
}

bool FavoritesPageVM::canDownload() const {
    return context_ && TracksPageRules::canDownloadFavorites(tracks(), context_->app()->isOnline());
}

void FavoritesPageVM::downloadAll() {
    if (canDownload() && context_->app()->session()) {
        context_->actions()->downloadTracks(tracks());
    }
}

} // namespace lyrelle
