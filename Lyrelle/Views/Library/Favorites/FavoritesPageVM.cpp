/*
 * Fills the track list and the album shelf by two store reads, the second started from the first
 * one's callback, and turns model resets into the page's change signals. attach wires the context
 * in and starts the load, load reads the tracks and then the albums, and applyAlbums filters and
 * shows the latter. Both steps carry one run number, and a result is shown only if the loader
 * admits it for that number.
 */
#include "Views/Library/Favorites/FavoritesPageVM.hpp"

#include "Library/LibraryStore.hpp"
#include "Model/AppModel.hpp"
#include "Model/LibraryReloader.hpp"
#include "Model/StoreBridge.hpp"
#include "Views/Common/AppActions.hpp"
#include "Views/Common/AppContext.hpp"
#include "Views/Library/Tracks/TracksPageRules.hpp"

namespace lyrelle {

FavoritesPageVM::FavoritesPageVM(QObject* parent) : ViewModel(parent) {
    connect(list_.rows(), &QAbstractItemModel::modelReset, this, &FavoritesPageVM::sectionsChanged);
    // canDownload depends on the tracks as well as on the connection, whose signal is connected in
    // attach.
    connect(list_.rows(), &QAbstractItemModel::modelReset, this, &FavoritesPageVM::canDownloadChanged);
    connect(shelf_.albums(), &QAbstractItemModel::modelReset, this, &FavoritesPageVM::sectionsChanged);
}

FavoritesPageVM::~FavoritesPageVM() = default;

void FavoritesPageVM::attach(AppContext& context) {
    list_.setContext(&context);
    AppModel& app = *context.app();
    loader_.attach(app);
    shelf_.setActions(&context, &loader_.bridge());
    connect(&app, &AppModel::isOnlineChanged, this, &FavoritesPageVM::canDownloadChanged);
    // Comes last, so that the list, the shelf and the online signal are wired before a load
    // delivers anything.
    loader_.show(QString());
}

void FavoritesPageVM::load(std::uint64_t run, const std::stop_token& stop) {
    const bool filter = LibraryReloader::downloadedOnly(*context_->app());
    loader_.bridge().fetch(
        *this, stop, [filter](LibraryStore& store) { return store.favoriteTracks(filter); },
        [run, stop](FavoritesPageVM& page, std::vector<Track> tracks) {
            // Refused tracks are dropped, yet the albums are still read, since they are admitted
            // under their own key.
            if (page.loader_.admit("tracks", run)) {
                page.list_.rows()->setTracks(std::move(tracks));
            }
            // Read only now, so the new tracks may show beside the previous albums for a moment.
            page.loader_.bridge().fetch(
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
        // An album with one downloaded track stays; one with a count of 0 goes.
        return LibraryReloader::downloadedOnly(app) && album.downloadedCount < 1;
    });
    if (loader_.admit("albums", run)) {
        shelf_.albums()->setAlbums(std::move(albums));
    }
    // Emitted once per page. sectionsChanged goes out too because showsEmptyState also reads
    // loaded_.
    if (loader_.admit("loaded", run) && !loaded_) {
        loaded_ = true;
        emit loadedChanged();
        emit sectionsChanged();
    }
}

bool FavoritesPageVM::canDownload() const {
    return context_ && TracksPageRules::canDownloadFavorites(tracks(), context_->app()->isOnline());
}

void FavoritesPageVM::downloadAll() {
    // canDownload comes first: it is false while context_ is null, which guards the session
    // lookup.
    if (canDownload() && context_->app()->session()) {
        context_->actions()->downloadTracks(tracks());
    }
}

} // namespace lyrelle
