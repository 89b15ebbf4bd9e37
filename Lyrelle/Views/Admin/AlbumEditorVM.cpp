/*
 * Holds one album's editing session, from a copy of the pane's album to the save or deletion sent
 * to the edit service. Context and pane may arrive in either order, and the fields are filled once
 * both are there. Saving and deleting share one path: check, turn busy, call the service, then end
 * in `finished`, which reports the failure or asks for the sheet to close.
 */
#include "Views/Admin/AlbumEditorVM.hpp"

#include "Model/AdminRole.hpp"
#include "Model/AlbumEditService.hpp"
#include "Model/AppModel.hpp"
#include "Views/Admin/AdminAlbumsVM.hpp"
#include "Views/Common/AppContext.hpp"

#include <QFileInfo>
#include <QImageReader>

namespace lyrelle {

AlbumEditorVM::AlbumEditorVM(QObject* parent) : ViewModel(parent) {}

void AlbumEditorVM::attach(AppContext& /*context*/) {
    take();
}

void AlbumEditorVM::setPane(AdminAlbumsVM* pane) {
    if (pane != pane_) {
        pane_ = pane;
        take();
    }
}

void AlbumEditorVM::take() {
    // Once an album is taken it stays: a later pane does not replace it or overwrite what was
    // typed. The signal is still sent because `pane` notifies through it as well.
    if (album_ || !context_ || !pane_ || !pane_->editing()) {
        emit albumChanged();
        return;
    }
    album_ = *pane_->editing();
    fields_ = AlbumEditorRules::fill(*album_);
    emit albumChanged();
    emit fieldsChanged();
    emit canSaveChanged();
}

QString AlbumEditorVM::artworkID() const {
    return album_ ? QString::fromStdString(album_->artworkID.value_or("")) : QString();
}

QString AlbumEditorVM::deleteQuestion() const {
    return album_ ? AlbumEditorRules::deleteQuestion(*album_) : QString();
}

QString AlbumEditorVM::deleteAction() const {
    return album_ ? AlbumEditorRules::deleteAction(*album_) : QString();
}

// The setters pass the member to change, so the comparison and the signals are written once.
// `canSave` is read before and after the change: typing a second letter in the title signals the
// field but not the button.
void AlbumEditorVM::setField(QString AlbumEditorRules::Fields::*field, const QString& text) {
    if (fields_.*field == text) {
        return;
    }
    const bool could = canSave();
    fields_.*field = text;
    emit fieldsChanged();
    if (canSave() != could) {
        emit canSaveChanged();
    }
}

void AlbumEditorVM::setTitle(const QString& text) {
    setField(&AlbumEditorRules::Fields::title, text);
}

void AlbumEditorVM::setArtist(const QString& text) {
    setField(&AlbumEditorRules::Fields::artist, text);
}

void AlbumEditorVM::setYear(const QString& text) {
    setField(&AlbumEditorRules::Fields::year, text);
}

void AlbumEditorVM::setGenre(const QString& text) {
    setField(&AlbumEditorRules::Fields::genre, text);
}

void AlbumEditorVM::setNewCover(const QUrl& url) {
    if (url.isLocalFile() && url != newCover_) {
        newCover_ = url;
        // Only the header is read here; the image itself is decoded by the preview. Reading a pipe
        // would wait for a writer on the main thread: only a regular file is looked at.
        const QString file = url.toLocalFile();
        // The file check must come first, as `&&` then keeps the image reader away from anything
        // else. The preview is settled before the signal, which serves both cover properties.
        coverPreview_ = QFileInfo(file).isFile() && QImageReader(file).canRead() ? url : QUrl();
        emit newCoverChanged();
    }
}

QStringList AlbumEditorVM::nameFilters() {
    return {QStringLiteral("Images (*.jpg *.jpeg *.png *.webp)")};
}

void AlbumEditorVM::setBusy(bool busy) {
    if (busy != busy_) {
        busy_ = busy;
        emit busyChanged();
        // `canSave` depends on `busy_`, so its readers must be told too.
        emit canSaveChanged();
    }
}

void AlbumEditorVM::setError(const QString& error) {
    if (error != error_) {
        error_ = error;
        emit errorChanged();
    }
}

bool AlbumEditorVM::mayStart() const {
    return album_ && !busy_ && context_ && isAdministrator(*context_->app());
}

void AlbumEditorVM::save() {
    // Both checks come before the busy flag is raised, since each of them is false while busy.
    if (!mayStart() || !canSave()) {
        return;
    }
    setBusy(true);
    setError({});
    const std::optional<AlbumEditorRules::Year> year = AlbumEditorRules::parseYear(fields_.year);
    if (!year) {
        setError(AlbumEditorRules::yearError);
        setBusy(false);
        return;
    }
    // The update is none when no tag changed, so a new cover can be sent by itself.
    AlbumEditService::Save save{.albumID = album_->id,
                                .update = AlbumEditorRules::changes(*album_, fields_, *year),
                                .cover = std::nullopt};
    if (!newCover_.isEmpty()) {
        save.cover = newCover_.toLocalFile().toStdString();
    }
    // The answer may come after the editor is gone. The guarded pointer is then null and the
    // result is dropped.
    context_->albumEdits()->save(std::move(save), [guard = QPointer(this)](std::exception_ptr failure) {
        if (guard) {
            guard->finished(failure, QStringLiteral("Le cluster a refusé la modification : "));
        }
    });
}

void AlbumEditorVM::deleteAlbum() {
    if (!mayStart()) {
        return;
    }
    setBusy(true);
    context_->albumEdits()->remove(album_->id, [guard = QPointer(this)](std::exception_ptr failure) {
        if (guard) {
            guard->finished(failure, QStringLiteral("Suppression impossible : "));
        }
    });
}

void AlbumEditorVM::finished(const std::exception_ptr& failure, const QString& prefix) {
    if (failure) {
        setError(prefix + AppModel::errorMessage(failure));
    } else {
        // The sheet may take this editor down as it closes.
        const QPointer self(this);
        // Still busy here, so a handler of this signal cannot start a second operation on the same
        // album.
        emit dismissed();
        // Without this check, `setBusy` would write to a destroyed object.
        if (!self) {
            return;
        }
    }
    setBusy(false);
}

} // namespace lyrelle
