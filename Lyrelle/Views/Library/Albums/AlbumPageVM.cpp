/*
 * Drives the page of one album: it loads the album and its tracks, derives the shown texts and
 * states, and passes the user's commands to AppActions. Setting an id or attaching the context
 * starts a load, whose two answers fill album_ and the row list. derive then rebuilds shown_ from
 * both, together with the live progress and the online state, and the download control acts on
 * that last derived state. The context menu is left to albumActions_.
 */
#include "Views/Library/Albums/AlbumPageVM.hpp"

#include "Library/Format.hpp"
#include "Library/LibraryStore.hpp"
#include "Model/AppModel.hpp"
#include "Views/Common/AppActions.hpp"
#include "Views/Common/AppContext.hpp"
#include "Views/Common/BadgeRules.hpp"

namespace lyrelle {

// derive uses context_ without testing it, so context_ must be set by the time this runs. The
// final startLoading serves an id that was set before the context came.
void AlbumPageVM::attach(AppContext& context) {
    list_.setContext(&context);
    AppModel* app = context.app();
    loader_.attach(*app);
    albumActions_.setContext(&context, &loader_.bridge());
    connect(app, &AppModel::liveProgressChanged, this, [this] { derive(); });
    connect(app, &AppModel::isOnlineChanged, this, [this] { derive(); });
    derive(true);
    startLoading();
}

void AlbumPageVM::setAlbumID(const QString& id) {
    if (id == albumID_) {
        return;
    }
    albumID_ = id;
    emit albumIDChanged();
    startLoading();
}

void AlbumPageVM::startLoading() {
    // A new id always runs at once, so showing with it serves the first id and every later one.
    if (!albumID_.isEmpty()) {
        loader_.show(albumID_);
    }
}

bool AlbumPageVM::hasSession() const {
    return context_ && context_->app()->session() != nullptr;
}

// The album and the tracks are read separately and may answer in either order, so each answer is
// admitted under its own key with the number of its run. The id is copied, so a later setAlbumID
// does not change what a read under way asks for.
void AlbumPageVM::load(const PageLoader::Run& run) {
    const std::string id = albumID_.toStdString();
    loader_.bridge().fetch(
        *this, run.stop, [id](LibraryStore& store) { return store.album(id); },
        [number = run.number](AlbumPageVM& page, std::optional<Album> album) {
            if (page.loader_.admit("album", number)) {
                page.album_ = std::move(album);
                page.derive(true);
            }
        });
    loader_.bridge().fetch(
        *this, run.stop, [id](LibraryStore& store) { return store.albumTracks(id, false); },
        [number = run.number](AlbumPageVM& page, std::vector<Track> tracks) {
            if (page.loader_.admit("tracks", number)) {
                page.setTracks(std::move(tracks));
            }
            if (page.loader_.admit("loaded", number)) {
                page.loaded_ = true;
            }
            page.derive(true);
        });
}

// Numbers and placements are worked out before the tracks are moved away, since both read them.
void AlbumPageVM::setTracks(std::vector<Track> tracks) {
    auto numbers = AlbumPageRules::numbers(tracks);
    auto placements = AlbumPageRules::placements(album_ ? album_->artistName : std::string(), tracks);
    list_.rows()->setTracks(std::move(tracks), std::move(numbers), std::move(placements));
}

// Live progress and online changes call this unforced, so a change that leaves every derived value
// the same emits nothing. Store answers force the signal, because title, artistName and artworkId
// read album_ directly and the comparison would miss a change in them.
void AlbumPageVM::derive(bool force) {
    const std::vector<Track>& tracks = list_.rows()->tracks();
    const LiveProgressMap& live = context_->app()->liveProgress();
    Shown next;
    // Renewed on every call, even when no signal follows, because downloadControlClicked cancels
    // exactly these tracks.
    active_ = AlbumPageRules::activeTracks(tracks, live);
    if (album_) {
        next.facts = AlbumPageRules::facts(*album_, tracks.size());
        next.state = AlbumPageRules::downloadState(*album_, !active_.empty());
        next.control = AlbumPageRules::control(next.state, album_->downloadedCount, tracks.size(),
                                               context_->app()->isOnline());
        next.footer = AlbumPageRules::footer(AlbumPageRules::totalBytes(tracks), album_->downloadedCount,
                                             tracks.size());
    }
    // The first track's quality and badge stand for the whole album.
    if (!tracks.empty()) {
        next.quality = QString::fromStdString(Format::quality(tracks.front()));
        if (const auto badge = BadgeRules::badge(tracks.front())) {
            next.badgeLabel = badge->label;
            next.badgeTint = int(badge->tint);
        }
    }
    next.fraction = AlbumPageRules::downloadFraction(tracks, live);
    if (!force && next == shown_) {
        return;
    }
    shown_ = std::move(next);
    emit shownChanged();
}

QString AlbumPageVM::title() const {
    return album_ ? QString::fromStdString(album_->title) : QString();
}

QString AlbumPageVM::artistName() const {
    return album_ ? QString::fromStdString(album_->artistName) : QString();
}

QString AlbumPageVM::artworkId() const {
    return album_ && album_->artworkID ? QString::fromStdString(*album_->artworkID) : QString();
}

QString AlbumPageVM::downloadState() const {
    switch (shown_.state) {
    case AlbumPageRules::DownloadState::complete:
        return QStringLiteral("complete");
    case AlbumPageRules::DownloadState::inProgress:
        return QStringLiteral("inProgress");
    case AlbumPageRules::DownloadState::notDownloaded:
        break;
    }
    return QStringLiteral("notDownloaded");
}

void AlbumPageVM::setConfirmRemove(bool shown) {
    if (shown != confirmRemove_) {
        confirmRemove_ = shown;
        emit confirmRemoveChanged();
    }
}

// Plays the rows already loaded, without the store read that the album card's play button needs.
void AlbumPageVM::play() {
    if (context_) {
        context_->actions()->play(list_.rows()->tracks(), 0);
    }
}

void AlbumPageVM::shuffle() {
    if (context_) {
        context_->actions()->playShuffled(list_.rows()->tracks());
    }
}

void AlbumPageVM::openArtist() {
    if (context_ && album_) {
        context_->actions()->navigate(Route{Route::Kind::artist, QString::fromStdString(album_->artistID)});
    }
}

void AlbumPageVM::toggleFavorite() {
    if (hasSession() && album_) {
        context_->actions()->toggleAlbumFavorite(*album_);
    }
}

// Acts on the state last derived, so a click does what the control showed. A complete album is not
// removed here: the click only opens the confirmation, and confirmRemoval does the rest.
void AlbumPageVM::downloadControlClicked() {
    if (!album_) {
        return;
    }
    switch (shown_.state) {
    case AlbumPageRules::DownloadState::complete:
        setConfirmRemove(true);
        return;
    case AlbumPageRules::DownloadState::inProgress:
        if (hasSession()) {
            // active_ holds no track that is merely paused or failed, so those are not passed on.
            context_->actions()->removeUnfinishedDownloads(active_);
        }
        return;
    case AlbumPageRules::DownloadState::notDownloaded:
        // The control's enabled flag is tested here too, so a call that arrives while offline pins
        // nothing.
        if (hasSession() && shown_.control.enabled) {
            context_->actions()->pinAlbum(*album_);
        }
        return;
    }
}

void AlbumPageVM::confirmRemoval() {
    if (hasSession() && album_) {
        context_->actions()->unpinAlbum(*album_);
    }
    // The confirmation closes even when there was no session or album to act on.
    setConfirmRemove(false);
}

QVariantList AlbumPageVM::menu() {
    return album_ ? albumActions_.openMenu(*album_) : QVariantList();
}

// Acts on the album as copied when the menu opened; a reload in between does not replace that
// copy.
void AlbumPageVM::trigger(int entry, int child) {
    albumActions_.trigger(entry, child);
}

} // namespace lyrelle
