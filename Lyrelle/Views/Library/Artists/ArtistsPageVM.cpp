/*
 * Loads the list of artists and opens an artist's page from a chosen row. attach wires the signals
 * and starts the first load; a run then passes from load through the store bridge to apply, which
 * fills the model and marks the page loaded. A change of connection or of the downloaded-only
 * setting emits filteredChanged, since the empty title depends on the filter.
 */
#include "Views/Library/Artists/ArtistsPageVM.hpp"

#include "Library/LibraryStore.hpp"
#include "Model/AppModel.hpp"
#include "Model/AppSettings.hpp"
#include "Model/LibraryReloader.hpp"
#include "Model/StoreBridge.hpp"
#include "Views/Common/AppActions.hpp"
#include "Views/Common/AppContext.hpp"
#include "Views/Library/Artists/ArtistRules.hpp"

namespace lyrelle {

ArtistsPageVM::ArtistsPageVM(QObject* parent) : ViewModel(parent) {
    connect(&artists_, &QAbstractItemModel::modelReset, this, &ArtistsPageVM::subtitleChanged);
}

ArtistsPageVM::~ArtistsPageVM() = default;

void ArtistsPageVM::attach(AppContext& context) {
    AppModel& app = *context.app();
    loader_.attach(app);
    connect(&app, &AppModel::isOnlineChanged, this, &ArtistsPageVM::filteredChanged);
    connect(&app.settings(), &AppSettings::downloadedOnlyChanged, this, &ArtistsPageVM::filteredChanged);
    loader_.show(QString());
}

void ArtistsPageVM::load(std::uint64_t run, const std::stop_token& stop) {
    // Read here and copied into the query, which then needs nothing from the page.
    const bool filter = LibraryReloader::downloadedOnly(*context_->app());
    loader_.bridge().fetch(
        *this, stop, [filter](LibraryStore& store) { return store.artists(filter); },
        [run](ArtistsPageVM& page, std::vector<Artist> artists) { page.apply(run, std::move(artists)); });
}

void ArtistsPageVM::apply(std::uint64_t run, std::vector<Artist> artists) {
    if (loader_.admit("artists", run)) {
        artists_.setArtists(std::move(artists));
    }
    // Comes after the list is filled, so that the page does not report itself loaded while its
    // rows are still missing.
    if (loader_.admit("loaded", run) && !loaded_) {
        loaded_ = true;
        emit loadedChanged();
        // A reset from setArtists came while loaded_ was false and the subtitle empty, so the
        // subtitle is announced again.
        emit subtitleChanged();
    }
}

QString ArtistsPageVM::subtitle() const {
    return ArtistRules::pageSubtitle(loaded_, artists_.artists().size());
}

QString ArtistsPageVM::emptyTitle() const {
    return context_ ? ArtistRules::emptyTitle(LibraryReloader::downloadedOnly(*context_->app())) : QString();
}

void ArtistsPageVM::open(int row) {
    const std::vector<Artist>& all = artists_.artists();
    // A negative or too large row, or a call before the context is set, does nothing.
    if (context_ && row >= 0 && std::size_t(row) < all.size()) {
        context_->actions()->navigate(
            Route{Route::Kind::artist, QString::fromStdString(all[std::size_t(row)].id)});
    }
}

} // namespace lyrelle
