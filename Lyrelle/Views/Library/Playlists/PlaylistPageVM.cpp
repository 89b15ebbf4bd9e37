/*
 * Keeps one playlist's page in step with the store and turns clicks on it into edits. A load sends
 * two reads, one for the playlist and one for its entries, and each answer is stored only if the
 * loader admits its run. Both the entries read and an edit pass through showEntries, which fills
 * the visible rows, and then derive, which refreshes the offline button and announces the change.
 * The selection holds row indexes, so it is cleared before the rows are replaced.
 */
#include "Views/Library/Playlists/PlaylistPageVM.hpp"

#include "Library/LibraryStore.hpp"
#include "Model/AppModel.hpp"
#include "Views/Common/AppActions.hpp"
#include "Views/Common/AppContext.hpp"
#include "Views/Common/DroppedIDs.hpp"

#include <algorithm>

namespace lyrelle {

namespace {

QStringList qtStrings(const std::vector<std::string>& strings) {
    QStringList list;
    list.reserve(qsizetype(strings.size()));
    for (const std::string& text : strings) {
        list.append(QString::fromStdString(text));
    }
    return list;
}

} // namespace

PlaylistPageVM::PlaylistPageVM(QObject* parent) : ViewModel(parent) {
    list_.setProperty("playlistRemoval", true);
    connect(&list_, &TrackListVM::removeRequested, this, &PlaylistPageVM::removeEntryAt);
}

void PlaylistPageVM::attach(AppContext& context) {
    list_.setContext(&context);
    AppModel* app = context.app();
    loader_.attach(*app);
    connect(app, &AppModel::isOnlineChanged, this, &PlaylistPageVM::derive);
    // The id may be set before or after the context arrives, so both paths call startLoading,
    // which does nothing while the id is empty.
    derive();
    startLoading();
}

void PlaylistPageVM::setPlaylistID(const QString& id) {
    if (id == playlistID_) {
        return;
    }
    playlistID_ = id;
    emit playlistIDChanged();
    startLoading();
}

void PlaylistPageVM::startLoading() {
    // A new id always runs at once, so showing with it serves the first id and every later one.
    if (!playlistID_.isEmpty()) {
        loader_.show(playlistID_);
    }
}

bool PlaylistPageVM::hasSession() const {
    return context_ && context_->app()->session() != nullptr;
}

void PlaylistPageVM::load(const PageLoader::Run& run) {
    // Copied into both reads, so a later change of playlistID_ cannot alter what this run asks
    // for.
    const std::string id = playlistID_.toStdString();
    loader_.bridge().fetch(
        *this, run.stop, [id](LibraryStore& store) { return store.playlist(id); },
        [number = run.number](PlaylistPageVM& page, std::optional<Playlist> playlist) {
            if (page.loader_.admit("playlist", number)) {
                page.playlist_ = std::move(playlist);
                page.derive();
            }
        });
    loader_.bridge().fetch(
        *this, run.stop, [id](LibraryStore& store) { return store.playlistEntries(id); },
        [number = run.number](PlaylistPageVM& page, std::vector<PlaylistEntry> entries) {
            if (page.loader_.admit("entries", number)) {
                // The only place known_ is set, and it must be filled before entries is moved
                // away. Edits leave it alone, so it keeps describing the store's list and not the
                // page's.
                page.known_ = qtStrings(PlaylistPageRules::entryIDs(entries));
                page.clearSelection();
                page.showEntries(std::move(entries));
            }
            // Admitted under its own key, apart from the rows: notFound needs to tell "not read
            // yet" from "read, and no such playlist".
            if (page.loader_.admit("loaded", number)) {
                page.loaded_ = true;
            }
            page.derive();
        });
}

void PlaylistPageVM::showEntries(std::vector<PlaylistEntry> entries) {
    entries_ = std::move(entries);
    std::vector<Track> tracks;
    std::vector<std::optional<qint64>> numbers;
    tracks.reserve(entries_.size());
    for (const PlaylistEntry& entry : entries_) {
        tracks.push_back(entry.track);
        // Numbers start at 1: the size before the append is 0 for the first row. They are rebuilt
        // on each call, so they follow the new order after a move.
        numbers.emplace_back(qint64(numbers.size() + 1));
    }
    list_.rows()->setTracks(std::move(tracks), std::move(numbers));
}

// Only the offline button is cached; the name, artwork and info line are computed when read, so
// the signal is enough to refresh them.
void PlaylistPageVM::derive() {
    if (context_) {
        offline_ = PlaylistPageRules::offlineButton(playlist_ && playlist_->pinned,
                                                    playlist_ ? playlist_->downloadedCount : 0,
                                                    entries_.size(), context_->app()->isOnline());
    }
    emit shownChanged();
}

QString PlaylistPageVM::name() const {
    return playlist_ ? QString::fromStdString(playlist_->name) : QString();
}

QStringList PlaylistPageVM::artworkIDs() const {
    return playlist_ ? qtStrings(playlist_->artworkIDs) : QStringList();
}

QString PlaylistPageVM::infoLine() const {
    // Count and duration come from the rows on the page, so an edit shows in them at once, before
    // the store is read again.
    return PlaylistPageRules::infoLine(entries_.size(), PlaylistPageRules::totalDurationMs(entries_),
                                       playlist_ && playlist_->pendingCreation);
}

QList<int> PlaylistPageVM::selectedRows() const {
    return QList<int>(selected_.begin(), selected_.end());
}

void PlaylistPageVM::play() {
    if (context_ && !entries_.empty()) {
        context_->actions()->play(list_.rows()->tracks(), 0);
    }
}

void PlaylistPageVM::shuffle() {
    if (context_ && !entries_.empty()) {
        context_->actions()->playShuffled(list_.rows()->tracks());
    }
}

void PlaylistPageVM::offlineClicked() {
    if (!hasSession() || !playlist_ || !offline_.enabled) {
        return;
    }
    // The choice follows the button as it was last derived, so a click does what its text
    // announced.
    if (offline_.unpins) {
        context_->actions()->unpinPlaylist(playlistID_);
    } else {
        context_->actions()->pinPlaylist(playlistID_);
    }
}

void PlaylistPageVM::rename(const QString& name) {
    if (context_ && playlist_) {
        context_->actions()->renamePlaylist(playlistID_, name);
    }
}

void PlaylistPageVM::deletePlaylist() {
    if (context_ && playlist_) {
        context_->actions()->deletePlaylist(playlistID_);
    }
}

void PlaylistPageVM::select(int row, int modifiers) {
    if (row < 0 || row >= int(entries_.size())) {
        return;
    }
    // The anchor stays put, so successive Shift clicks pivot on the same row: with anchor 5, row 2
    // selects 2 to 5, then row 7 selects 5 to 7. Shift wins over Ctrl; without an anchor the click
    // is handled as if Shift were not held.
    if ((modifiers & Qt::ShiftModifier) && anchor_ >= 0) {
        selected_.clear();
        for (int each = std::min(anchor_, row); each <= std::max(anchor_, row); ++each) {
            selected_.push_back(each);
        }
    } else if (modifiers & Qt::ControlModifier) {
        if (const auto found = std::ranges::find(selected_, row); found != selected_.end()) {
            selected_.erase(found);
        } else {
            // Inserting at the upper bound keeps the rows ascending: 3 added to 1, 4 gives 1, 3,
            // 4.
            selected_.insert(std::ranges::upper_bound(selected_, row), row);
        }
        anchor_ = row;
    } else {
        selected_ = {row};
        anchor_ = row;
    }
    emit selectionChanged();
}

void PlaylistPageVM::clearSelection() {
    // Reset even when nothing is selected: taking the last row away with Ctrl leaves an anchor
    // behind, which would point into the old rows.
    anchor_ = -1;
    if (!selected_.empty()) {
        selected_.clear();
        emit selectionChanged();
    }
}

void PlaylistPageVM::move(int from, int to) {
    const int size = int(entries_.size());
    // moved would also return the list unchanged, but edit would still clear the selection and
    // write, so a move without effect must stop here.
    if (from == to || from < 0 || from >= size || to < 0 || to >= size) {
        return;
    }
    edit(PlaylistPageRules::moved(entries_, from, to));
}

void PlaylistPageVM::removeRows(const QList<int>& rows) {
    std::vector<PlaylistEntry> kept = PlaylistPageRules::withoutRows(entries_, rows);
    // Equal sizes mean no given row was in range, so nothing is written.
    if (kept.size() != entries_.size()) {
        edit(std::move(kept));
    }
}

void PlaylistPageVM::removeSelected() {
    removeRows(selectedRows());
}

void PlaylistPageVM::removeEntryAt(int row, const QString& trackID) {
    if (row >= 0 && row < int(entries_.size()) &&
        entries_[std::size_t(row)].track.id == trackID.toStdString()) {
        // The id is read from entries_ while the erasing works on a copy, so the reference stays
        // valid throughout.
        edit(PlaylistPageRules::withoutEntry(entries_, entries_[std::size_t(row)].id));
    }
}

void PlaylistPageVM::edit(std::vector<PlaylistEntry> edited) {
    clearSelection();
    // From here on edited is moved from, so the ids to write are taken from entries_. Two edits
    // between reads share one base: after reading a b c, removing b sends a b c with a c, and then
    // moving c first sends a b c with c a.
    showEntries(std::move(edited));
    derive();
    if (hasSession()) {
        context_->actions()->editPlaylistEntries(playlistID_, known_,
                                                 qtStrings(PlaylistPageRules::entryIDs(entries_)));
    }
}

void PlaylistPageVM::drop(const QString& text) {
    const QStringList ids = droppedIDs(text);
    if (hasSession() && !ids.isEmpty()) {
        // The rows are not touched here; the added tracks appear when a later load reads them.
        context_->actions()->addTracksToPlaylist(playlistID_, ids);
    }
}

} // namespace lyrelle
