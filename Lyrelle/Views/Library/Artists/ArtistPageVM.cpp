/*
 * Loads one artist with its albums and tracks and carries out the header's buttons. A run starts
 * from attach or from a change of id; load then asks the store three things, whose answers fill
 * artist_, the album shelf and the track list. An answer changes these only if admit accepts its
 * run number. The counts and the download button are computed from the lists when asked, so
 * shownChanged is what makes QML read them again.
 */
#include "Views/Library/Artists/ArtistPageVM.hpp"

#include "Library/LibraryStore.hpp"
#include "Model/AppModel.hpp"
#include "Views/Common/AppActions.hpp"
#include "Views/Common/AppContext.hpp"

namespace lyrelle {

ArtistPageVM::ArtistPageVM(QObject* parent) : ViewModel(parent) {
    list_.rows()->setRowLimit(ArtistRules::shownTrackRows);
}

void ArtistPageVM::attach(AppContext& context) {
    list_.setContext(&context);
    AppModel* app = context.app();
    loader_.attach(*app);
    albums_.setActions(&context, &loader_.bridge());
    // The download button reads the connection when asked, so going online or offline must
    // announce it.
    connect(app, &AppModel::isOnlineChanged, this, &ArtistPageVM::shownChanged);
    startLoading();
}

void ArtistPageVM::setArtistID(const QString& id) {
    if (id == artistID_) {
        return;
    }
    artistID_ = id;
    emit artistIDChanged();
    startLoading();
}

// Runs from both attach and setArtistID, so an id set before the context arrives is loaded once
// attach has connected the loader.
void ArtistPageVM::startLoading() {
    // A new id always runs at once, so showing with it serves the first id and every later one.
    if (!artistID_.isEmpty()) {
        loader_.show(artistID_);
    }
}

// The store answers in call order: the header shows first, then the albums, then the tracks.
void ArtistPageVM::load(const PageLoader::Run& run) {
    const std::string id = artistID_.toStdString();
    const std::uint64_t number = run.number;
    loader_.bridge().fetch(
        *this, run.stop, [id](LibraryStore& store) { return store.artist(id); },
        [number](ArtistPageVM& page, std::optional<Artist> artist) {
            if (page.loader_.admit("artist", number)) {
                page.artist_ = std::move(artist);
                emit page.shownChanged();
            }
        });
    // Read once, so that the albums and the tracks of one run use the same filter.
    const bool filter = LibraryReloader::downloadedOnly(*context_->app());
    loader_.bridge().fetch(
        *this, run.stop, [id, filter](LibraryStore& store) { return store.artistAlbums(id, filter); },
        [number](ArtistPageVM& page, std::vector<Album> albums) {
            if (page.loader_.admit("albums", number)) {
                page.albums_.albums()->setAlbums(std::move(albums));
                emit page.shownChanged();
            }
        });
    loader_.bridge().fetch(
        *this, run.stop, [id, filter](LibraryStore& store) { return store.artistTracks(id, filter); },
        [number](ArtistPageVM& page, std::vector<Track> tracks) {
            if (page.loader_.admit("tracks", number)) {
                page.list_.rows()->setTracks(std::move(tracks));
            }
            // Set with the last answer, after the artist's: notFound is loaded_ without an artist,
            // and would otherwise show while the first artist is still being read.
            if (page.loader_.admit("loaded", number)) {
                page.loaded_ = true;
            }
            emit page.shownChanged();
        });
}

QString ArtistPageVM::name() const {
    return artist_ ? QString::fromStdString(artist_->name) : QString();
}

QString ArtistPageVM::artworkId() const {
    return artist_ && artist_->artworkID ? QString::fromStdString(*artist_->artworkID) : QString();
}

QString ArtistPageVM::counts() const {
    return ArtistRules::counts(albums_.count(), tracks().size());
}

ArtistRules::DownloadButton ArtistPageVM::downloadButton() const {
    return ArtistRules::downloadButton(tracks(), context_ && context_->app()->isOnline());
}

void ArtistPageVM::play() {
    if (context_) {
        context_->actions()->play(tracks(), 0);
    }
}

void ArtistPageVM::shuffle() {
    if (context_) {
        context_->actions()->playShuffled(tracks());
    }
}

void ArtistPageVM::downloadAll() {
    // One missing track is enough to enable the button, and the whole list is then passed on,
    // downloaded tracks included.
    if (context_ && downloadEnabled()) {
        context_->actions()->downloadTracks(tracks());
    }
}

} // namespace lyrelle
