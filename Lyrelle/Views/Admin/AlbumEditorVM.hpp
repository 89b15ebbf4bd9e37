#pragma once

// moc cannot read the C++20 concepts that the core's headers bring along, and needs none of them.
#ifndef Q_MOC_RUN
#include "Views/Admin/AlbumEditorRules.hpp"
#endif

#include "Views/Common/ViewModel.hpp"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <exception>
#include <optional>

namespace lyrelle {

class AdminAlbumsVM;
class AppContext;

// The album editor of the albums pane, for the album being edited when it is made: its fields, the
// cover chosen, and the save and the deletion it starts. `dismissed` asks the sheet to close once
// one of them succeeded; an editor closed before that hears nothing more, while its work goes on.
//
// Threading: main thread only.
class AlbumEditorVM : public lyrelle::ViewModel {
    Q_OBJECT
    Q_MOC_INCLUDE("Views/Admin/AdminAlbumsVM.hpp")
    QML_ELEMENT
    // The pane whose editing album this edits; set once, with the context.
    Q_PROPERTY(lyrelle::AdminAlbumsVM* pane READ pane WRITE setPane NOTIFY albumChanged)
    Q_PROPERTY(QString artworkID READ artworkID NOTIFY albumChanged)
    Q_PROPERTY(QString deleteQuestion READ deleteQuestion NOTIFY albumChanged)
    Q_PROPERTY(QString deleteAction READ deleteAction NOTIFY albumChanged)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY fieldsChanged)
    Q_PROPERTY(QString artist READ artist WRITE setArtist NOTIFY fieldsChanged)
    Q_PROPERTY(QString year READ year WRITE setYear NOTIFY fieldsChanged)
    Q_PROPERTY(QString genre READ genre WRITE setGenre NOTIFY fieldsChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool canSave READ canSave NOTIFY canSaveChanged)
    // Empty: no message.
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    // The image chosen as the new cover; empty with none.
    Q_PROPERTY(QUrl newCover READ newCover WRITE setNewCover NOTIFY newCoverChanged)
    // The new cover when its file reads as an image here; empty otherwise, and the album's artwork
    // stays in the preview (the file is still sent).
    Q_PROPERTY(QUrl coverPreview READ coverPreview NOTIFY newCoverChanged)
    // The cover chooser's file types.
    Q_PROPERTY(QStringList nameFilters READ nameFilters CONSTANT)

public:
    explicit AlbumEditorVM(QObject* parent = nullptr);

    AdminAlbumsVM* pane() const { return pane_; }
    void setPane(AdminAlbumsVM* pane);

    QString artworkID() const;
    QString deleteQuestion() const;
    QString deleteAction() const;
    const QString& title() const { return fields_.title; }
    void setTitle(const QString& text);
    const QString& artist() const { return fields_.artist; }
    void setArtist(const QString& text);
    const QString& year() const { return fields_.year; }
    void setYear(const QString& text);
    const QString& genre() const { return fields_.genre; }
    void setGenre(const QString& text);
    bool busy() const { return busy_; }
    bool canSave() const { return album_ && AlbumEditorRules::canSave(fields_, busy_); }
    const QString& error() const { return error_; }
    const QUrl& newCover() const { return newCover_; }
    const QUrl& coverPreview() const { return coverPreview_; }
    // Only a local file is taken.
    void setNewCover(const QUrl& url);
    static QStringList nameFilters();

    // Sends what changed, then syncs and asks to be dismissed; a refusal shows in `error`.
    Q_INVOKABLE void save();
    // Deletes the album with its tracks on the server, then syncs and asks to be dismissed.
    Q_INVOKABLE void deleteAlbum();

signals:
    void albumChanged();
    void fieldsChanged();
    void busyChanged();
    void canSaveChanged();
    void errorChanged();
    void newCoverChanged();
    void dismissed();

private:
    void attach(AppContext& context) override;
    void take();
    void setField(QString AlbumEditorRules::Fields::*field, const QString& text);
    void setBusy(bool busy);
    void setError(const QString& error);
    void finished(const std::exception_ptr& failure, const QString& prefix);
    // Whether an operation may start: idle, an album, and an administrator signed in.
    bool mayStart() const;

    QPointer<AdminAlbumsVM> pane_;
    std::optional<Album> album_;
    AlbumEditorRules::Fields fields_;
    bool busy_ = false;
    QString error_;
    QUrl newCover_;
    QUrl coverPreview_;
};

} // namespace lyrelle
