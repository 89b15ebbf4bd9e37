/*
 * Opens a track menu and carries out what is picked from it. `open` has the builder turn the
 * tracks into entries, keeps them in `entries_` and returns them listed for QML. `trigger` finds
 * the kept entry at the picked position, and `run` turns its action into a call on the app's
 * actions, the playlist request or the kept removal callback. Positions count from the last
 * `open`, which replaces both the entries and the callback.
 */
#include "Views/Tracks/TrackMenuController.hpp"

#include "Model/AppModel.hpp"
#include "Session/LibrarySession.hpp"
#include "Storage/StorageManager.hpp"
#include "Views/Common/AppActions.hpp"
#include "Views/Common/AppContext.hpp"
#include "Views/Common/MenuEntries.hpp"
#include "Views/Common/NewPlaylistRequest.hpp"

namespace lyrelle {

namespace {

using TrackMenuBuilder::Action;
using TrackMenuBuilder::Entry;

} // namespace

QVariantList TrackMenuController::open(std::vector<Track> tracks, std::function<void()> removal) {
    removal_ = std::move(removal);
    entries_.clear();
    // Without a context the menu is empty, and so is `entries_`, so a later trigger finds no
    // position in range.
    if (!context_) {
        return {};
    }
    const AppModel& app = *context_->app();
    const std::shared_ptr<LibrarySession> session = app.session();
    entries_ = TrackMenuBuilder::build({
        .tracks = std::move(tracks),
        .hasSession = session != nullptr,
        .playlists = app.playlists(),
        .playlistRemoval = bool(removal_),
        .localFile = [&session](const Track& track) { return session->storage().localFileURL(track); },
    });
    return listedMenu(entries_);
}

void TrackMenuController::trigger(int entry, int child) {
    // With 3 entries, 0 to 2 go on; -1 and 3 do nothing.
    if (entry < 0 || std::size_t(entry) >= entries_.size()) {
        return;
    }
    const Entry& chosen = entries_[std::size_t(entry)];
    // Any negative child runs the entry itself, while a child past the submenu's end does nothing.
    if (child < 0) {
        run(chosen);
    } else if (std::size_t(child) < chosen.children.size()) {
        run(chosen.children[std::size_t(child)]);
    }
}

void TrackMenuController::run(const Entry& entry) {
    if (!context_) {
        return;
    }
    AppActions& actions = *context_->actions();
    switch (entry.action) {
    case Action::none:
        return;
    case Action::play:
        actions.play(entry.tracks, 0);
        return;
    case Action::playNext:
        actions.playNext(entry.tracks);
        return;
    case Action::addToQueue:
        actions.addToQueue(entry.tracks);
        return;
    case Action::download:
        actions.downloadTracks(entry.tracks);
        return;
    case Action::removeDownloads:
        // The session may have closed since the menu opened.
        if (context_->app()->session()) {
            actions.removeDownloads(entry.tracks);
        }
        return;
    case Action::toggleFavorite:
        // Only the first track is passed on, so the entry must hold at least one.
        actions.toggleFavorite(entry.tracks.front());
        return;
    case Action::newPlaylist:
        context_->request()->setTracks(entry.tracks);
        return;
    case Action::addToPlaylist:
        actions.addToPlaylist(entry.target, entry.tracks);
        return;
    case Action::removeFromPlaylist:
        if (removal_) {
            removal_();
        }
        return;
    case Action::showAlbum:
        actions.navigate(Route{Route::Kind::album, entry.target});
        return;
    case Action::showArtist:
        actions.navigate(Route{Route::Kind::artist, entry.target});
        return;
    case Action::reveal:
        // A reveal entry must carry its file, which is dereferenced here without a test.
        actions.reveal(*entry.file);
        return;
    }
}

} // namespace lyrelle
