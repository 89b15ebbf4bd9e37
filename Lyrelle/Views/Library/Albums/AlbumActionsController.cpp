/*
 * Turns clicks on an album into calls on the shared AppActions. openMenu keeps a copy of the album
 * and the entries built from it; trigger later resolves a pair of positions to one of those
 * entries, and run carries it out on the kept album. Playing and adding to a playlist first read
 * the tracks through the bridge, while pinning, favourites and navigation go straight to
 * AppActions.
 */
#include "Views/Library/Albums/AlbumActionsController.hpp"

#include "Library/LibraryStore.hpp"
#include "Model/AppModel.hpp"
#include "Model/StoreBridge.hpp"
#include "Views/Common/AppActions.hpp"
#include "Views/Common/AppContext.hpp"
#include "Views/Common/MenuEntries.hpp"

namespace lyrelle {

namespace {

using AlbumMenuBuilder::Action;

// Reads every track of the album (whatever the filter) and hands them to `then` on the main
// thread. The actions object lives as long as the application, so the hand-over outlives the page.
template <class Then>
void withAlbumTracks(StoreBridge& bridge, AppActions& actions, const Album& album, Then then) {
    // The empty second argument stands where a page load passes its stop token, so nothing here
    // cancels the read. The id is copied into the reader, so `album` need not outlive this call.
    bridge.fetch(
        actions, {}, [id = album.id](LibraryStore& store) { return store.albumTracks(id, false); },
        [then = std::move(then)](AppActions& receiver, std::vector<Track> tracks) {
            then(receiver, tracks);
        });
}

} // namespace

// context_ is the one guard tested before bridge_ is dereferenced, so a non-null context has to
// come with a non-null bridge.
void AlbumActionsController::setContext(AppContext* context, StoreBridge* bridge) {
    context_ = context;
    bridge_ = bridge;
}

void AlbumActionsController::openAlbum(const Album& album) {
    if (context_) {
        context_->actions()->navigate(Route{Route::Kind::album, QString::fromStdString(album.id)});
    }
}

void AlbumActionsController::playAlbum(const Album& album) {
    if (context_) {
        withAlbumTracks(
            *bridge_, *context_->actions(), album,
            [](AppActions& actions, const std::vector<Track>& tracks) { actions.play(tracks, 0); });
    }
}

QVariantList AlbumActionsController::openMenu(const Album& album) {
    album_ = album;
    entries_.clear();
    // entries_ is already empty here, so a later trigger finds nothing to run instead of acting on
    // an earlier menu.
    if (!context_) {
        return {};
    }
    entries_ = AlbumMenuBuilder::build(album, context_->app()->playlists());
    return listedMenu(entries_);
}

// Positions index entries_ directly and so count the separators: in the menu that AlbumMenuBuilder
// makes, (4, -1) pins or unpins the album and (6, 0) adds it to the first playlist. A position
// outside the menu or the submenu is ignored.
void AlbumActionsController::trigger(int entry, int child) {
    if (entry < 0 || std::size_t(entry) >= entries_.size()) {
        return;
    }
    const AlbumMenuBuilder::Entry& chosen = entries_[std::size_t(entry)];
    if (child < 0) {
        run(chosen);
    } else if (std::size_t(child) < chosen.children.size()) {
        run(chosen.children[std::size_t(child)]);
    }
}

void AlbumActionsController::run(const AlbumMenuBuilder::Entry& entry) {
    if (!context_ || !album_) {
        return;
    }
    AppActions& actions = *context_->actions();
    const Album& album = *album_;
    const bool hasSession = context_->app()->session() != nullptr;
    switch (entry.action) {
    case Action::none:
        return;
    case Action::play:
        playAlbum(album);
        return;
    case Action::shuffle:
        withAlbumTracks(*bridge_, actions, album,
                        [](AppActions& to, const std::vector<Track>& tracks) { to.playShuffled(tracks); });
        return;
    case Action::playNext:
        withAlbumTracks(*bridge_, actions, album,
                        [](AppActions& to, const std::vector<Track>& tracks) { to.playNext(tracks); });
        return;
    case Action::pin:
        if (hasSession) {
            actions.pinAlbum(album);
        }
        return;
    case Action::unpin:
        if (hasSession) {
            actions.unpinAlbum(album);
        }
        return;
    case Action::toggleFavorite:
        if (hasSession) {
            actions.toggleAlbumFavorite(album);
        }
        return;
    case Action::addToPlaylist:
        // The playlist's id is copied because the tracks may arrive after the menu has been
        // rebuilt and `entry` is gone.
        withAlbumTracks(*bridge_, actions, album,
                        [playlistID = entry.target](AppActions& to, const std::vector<Track>& tracks) {
                            to.addToPlaylist(playlistID, tracks);
                        });
        return;
    case Action::showArtist:
        actions.navigate(Route{Route::Kind::artist, entry.target});
        return;
    }
}

} // namespace lyrelle
