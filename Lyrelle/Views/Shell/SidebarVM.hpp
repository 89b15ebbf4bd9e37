#pragma once

#include "Views/Common/ViewModel.hpp"
#include "Views/Shell/SidebarListModel.hpp"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace lyrelle {

class AppContext;
struct Playlist;

// The sidebar: its rows following the model, the selection, the playlists' menu, drops onto them,
// and the state of its two alerts (new playlist, rename, which share one name field) and of its
// delete confirmation. Rows are addressed by their index in `rows`, playlists by their id, so that
// an action still reaches its playlist when the list changed after the menu opened.
//
// Threading: main thread only.
class SidebarVM : public lyrelle::ViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(lyrelle::SidebarListModel* rows READ rows CONSTANT)
    // The row the keyboard is on: the button once the arrows reach it, the selected row otherwise.
    Q_PROPERTY(int keyboardRow READ keyboardRow NOTIFY keyboardRowChanged)
    Q_PROPERTY(QString newName READ newName WRITE setNewName NOTIFY newNameChanged)
    Q_PROPERTY(bool creating READ creating NOTIFY creatingChanged)
    Q_PROPERTY(bool renaming READ renaming NOTIFY renamingChanged)
    Q_PROPERTY(bool deleting READ deleting NOTIFY deletingChanged)
    Q_PROPERTY(QString deletionTitle READ deletionTitle NOTIFY deletingChanged)

public:
    using ViewModel::ViewModel;

    SidebarListModel* rows() { return &rows_; }
    const QString& newName() const { return newName_; }
    void setNewName(const QString& name);
    bool creating() const { return creating_; }
    bool renaming() const { return renamingID_.has_value(); }
    bool deleting() const { return deleting_.has_value(); }
    QString deletionTitle() const;

    // The list's selection was set: none is ignored, an item opens its section.
    void setSelection(const std::optional<SidebarItem>& item);
    // Selects the row; the button and unknown rows select nothing.
    Q_INVOKABLE void select(int row);
    int keyboardRow() const;
    // Moves the keyboard to the next row up (-1) or down (1): a row is selected, the button only
    // reached.
    Q_INVOKABLE void step(int direction);
    // Return or Space on the keyboard's row: the button opens the new-playlist alert; a selected row
    // is already open. True when the key did something.
    Q_INVOKABLE bool activateKeyboardRow();

    // The playlist row's menu; a playlist no longer listed is left alone.
    Q_INVOKABLE void play(const QString& playlistID);
    Q_INVOKABLE void toggleKeepOffline(const QString& playlistID);
    Q_INVOKABLE void startRenaming(const QString& playlistID);
    Q_INVOKABLE void startDeleting(const QString& playlistID);

    // "Nouvelle liste…": an empty name, then the alert.
    Q_INVOKABLE void startCreating();
    // "Créer": once the model returns the new playlist's id, its page shows.
    Q_INVOKABLE void create();
    Q_INVOKABLE void endCreating();
    // "Renommer" with the typed name.
    Q_INVOKABLE void rename();
    Q_INVOKABLE void endRenaming();
    // "Supprimer la liste".
    Q_INVOKABLE void confirmDeletion();
    Q_INVOKABLE void endDeleting();

    // Plain text dropped onto a playlist row: its lines are looked up as track ids and the tracks
    // found are added. Any text is accepted.
    Q_INVOKABLE void drop(const QString& playlistID, const QString& text);

signals:
    void newNameChanged();
    void creatingChanged();
    void renamingChanged();
    void deletingChanged();
    void keyboardRowChanged();

private:
    void attach(AppContext& context) override;
    // The playlist to delete, named as it was when the confirmation opened.
    struct Deletion {
        QString playlistID;
        QString name;
    };

    void follow();
    void setOnButton(bool onButton);
    // The playlist as the model lists it now; null when it is not listed.
    const Playlist* listed(const QString& playlistID) const;

    SidebarListModel rows_;
    QString newName_;
    bool creating_ = false;
    bool onButton_ = false;
    std::optional<QString> renamingID_;
    std::optional<Deletion> deleting_;
};

} // namespace lyrelle
