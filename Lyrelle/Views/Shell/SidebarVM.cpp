/*
 * Links the sidebar to the application's model. Model signals rebuild the rows and move the
 * selection, while the user's choices go out through `openSection` and the context's actions; a
 * chosen row is marked only once the model reports its new selection. Renaming, deleting and
 * creating each hold their state from a start method to an end method, and the confirming call
 * belongs between the two.
 */
#include "Views/Shell/SidebarVM.hpp"

#include "Library/Playlist.hpp"
#include "Model/AppModel.hpp"
#include "Model/OpenSection.hpp"
#include "Views/Common/AppActions.hpp"
#include "Views/Common/AppContext.hpp"
#include "Views/Common/DroppedIDs.hpp"

#include <algorithm>

namespace lyrelle {

void SidebarVM::attach(AppContext& context) {
    AppModel* app = context.app();
    connect(app, &AppModel::playlistsChanged, this, &SidebarVM::follow);
    connect(app, &AppModel::activeDownloadsChanged, this, &SidebarVM::follow);
    connect(app, &AppModel::accountChanged, this, &SidebarVM::follow);
    // A selection reported by the model takes the keyboard off the button. The row is announced
    // here as well, because `setOnButton` says nothing when the flag was already false.
    connect(app, &AppModel::selectionChanged, this, [this, app] {
        rows_.setSelection(app->selection());
        setOnButton(false);
        emit keyboardRowChanged();
    });
    // The signals tell only of later changes, so the present state is read once here. `follow`
    // goes through `context_`, which must therefore be set before `attach` is called.
    follow();
    rows_.setSelection(app->selection());
}

void SidebarVM::follow() {
    const AppModel& app = *context_->app();
    rows_.setRows(SidebarRules::rows(app.playlists(), app.activeDownloads(), app.account()));
    // Added or removed playlists shift the rows below them, so the keyboard's row can change
    // without any key being pressed.
    emit keyboardRowChanged();
}

void SidebarVM::setOnButton(bool onButton) {
    if (onButton != onButton_) {
        onButton_ = onButton;
        emit keyboardRowChanged();
    }
}

// The button takes precedence over the selected row. Its position is searched for on each call,
// since it moves with the number of playlists.
int SidebarVM::keyboardRow() const {
    if (onButton_) {
        const auto& rows = rows_.rows();
        const auto button = std::find_if(rows.begin(), rows.end(), [](const SidebarRules::Row& row) {
            return row.kind == SidebarRules::RowKind::newPlaylist;
        });
        if (button != rows.end()) {
            return int(button - rows.begin());
        }
    }
    return rows_.selectedRow();
}

void SidebarVM::setNewName(const QString& name) {
    if (name == newName_) {
        return;
    }
    newName_ = name;
    emit newNameChanged();
}

QString SidebarVM::deletionTitle() const {
    return SidebarRules::deletionTitle(deleting_ ? deleting_->name : QString());
}

void SidebarVM::setSelection(const std::optional<SidebarItem>& item) {
    // The button's row has no item, so selecting it leaves the model as it is.
    if (item) {
        openSection(*context_->app(), *item);
    }
}

void SidebarVM::select(int row) {
    if (row >= 0 && row < rows_.rowCount()) {
        setSelection(rows_.rows()[std::size_t(row)].item);
    }
}

void SidebarVM::step(int direction) {
    const int next = SidebarRules::step(rows_.rows(), keyboardRow(), direction);
    // A list without rows gives -1.
    if (next < 0 || next >= rows_.rowCount()) {
        return;
    }
    const bool button = rows_.rows()[std::size_t(next)].kind == SidebarRules::RowKind::newPlaylist;
    // The flag is cleared here and not left to selectionChanged: going up from the button may lead
    // to the row that is still selected, and then the model may have no change to report.
    setOnButton(button);
    if (!button) {
        select(next);
    }
}

// False means the keyboard is on an ordinary row, which `step` has already opened.
bool SidebarVM::activateKeyboardRow() {
    if (!onButton_) {
        return false;
    }
    startCreating();
    return true;
}

// Null for an id the model no longer lists, which makes the calling methods do nothing. The
// pointer is for immediate use; callers copy what they keep.
const Playlist* SidebarVM::listed(const QString& playlistID) const {
    const std::vector<Playlist>& playlists = context_->app()->playlists();
    const std::string wanted = playlistID.toStdString();
    const auto found = std::find_if(playlists.begin(), playlists.end(),
                                    [&wanted](const Playlist& playlist) { return playlist.id == wanted; });
    return found == playlists.end() ? nullptr : &*found;
}

void SidebarVM::play(const QString& playlistID) {
    if (listed(playlistID)) {
        context_->actions()->playPlaylist(playlistID);
    }
}

void SidebarVM::toggleKeepOffline(const QString& playlistID) {
    const Playlist* playlist = listed(playlistID);
    if (!playlist) {
        return;
    }
    // The model's current pin decides, not what the menu showed.
    if (playlist->pinned) {
        context_->actions()->unpinPlaylist(playlistID);
    } else {
        context_->actions()->pinPlaylist(playlistID);
    }
}

void SidebarVM::startRenaming(const QString& playlistID) {
    if (const Playlist* playlist = listed(playlistID)) {
        // The name is filled in before the signal, so the field already holds the current name
        // when the renaming shows.
        setNewName(QString::fromStdString(playlist->name));
        renamingID_ = playlistID;
        emit renamingChanged();
    }
}

void SidebarVM::startDeleting(const QString& playlistID) {
    if (const Playlist* playlist = listed(playlistID)) {
        // The name is copied, so the question keeps its text even if the playlist is renamed or
        // goes away meanwhile.
        deleting_ = Deletion{playlistID, QString::fromStdString(playlist->name)};
        emit deletingChanged();
    }
}

void SidebarVM::startCreating() {
    // The name is cleared even when a creation is already under way.
    setNewName({});
    if (!creating_) {
        creating_ = true;
        emit creatingChanged();
    }
}

void SidebarVM::create() {
    // The model outlives this view; the new playlist shows even when the sidebar went meanwhile.
    context_->actions()->createPlaylist(
        newName_, {}, [app = QPointer<AppModel>(context_->app())](const std::optional<QString>& id) {
            // Nothing opens if the model is gone by then or no id came back.
            if (app && id) {
                openSection(*app, SidebarItem{SidebarItem::Kind::playlist, *id});
            }
        });
}

void SidebarVM::endCreating() {
    if (creating_) {
        creating_ = false;
        emit creatingChanged();
    }
}

// Must run before `endRenaming`, which drops the id; after it, this does nothing. The renaming
// itself stays open here.
void SidebarVM::rename() {
    if (renamingID_) {
        context_->actions()->renamePlaylist(*renamingID_, newName_);
    }
}

void SidebarVM::endRenaming() {
    if (renamingID_) {
        renamingID_.reset();
        emit renamingChanged();
    }
}

// Like `rename`, this needs the state that its end method clears, so it has to come before
// `endDeleting`.
void SidebarVM::confirmDeletion() {
    if (deleting_) {
        context_->actions()->deletePlaylist(deleting_->playlistID);
    }
}

void SidebarVM::endDeleting() {
    if (deleting_) {
        deleting_.reset();
        emit deletingChanged();
    }
}

void SidebarVM::drop(const QString& playlistID, const QString& text) {
    const QStringList ids = droppedIDs(text);
    // The playlist must still be listed and the text must yield at least one id, or the drop is
    // ignored.
    if (listed(playlistID) && !ids.isEmpty()) {
        context_->actions()->addTracksToPlaylist(playlistID, ids);
    }
}

} // namespace lyrelle
