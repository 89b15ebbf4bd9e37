#pragma once

#include "Views/Common/ContextSlot.hpp"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <vector>

namespace lyrelle {

class AppContext;
enum class AppCommand;
enum class MenuOnly;

// The items of the window's menu bar, one row each in menu order, following the model: titles that
// follow the player, the new-playlist item enabled only with a library open, the two toggles'
// states, and each item's shortcut (the user's own for the sixteen configurable commands, recomputed
// whenever the user's shortcuts change). `trigger` carries an item out by its action id; the two
// items that need the window (the open-files dialog, quitting) are asked of it by signal.
//
// Roles: "menu" ("file", "view", "playback", "library"), "title", "enabled", "checkable",
// "checked", "separatorAbove" (a separator line goes before the item), "actionId", "sequence" (the
// key sequence in Qt's portable text, empty for none) and "shortcutText" (the shortcut as the
// shortcuts page writes it).
//
// Threading: main thread only.
class CommandsListModel : public QAbstractListModel {
    Q_OBJECT
    Q_MOC_INCLUDE("Views/Common/AppContext.hpp")
    QML_ELEMENT
    Q_PROPERTY(lyrelle::AppContext* context READ context WRITE setContext NOTIFY contextChanged)
    Q_PROPERTY(QStringList audioNameFilters READ audioNameFilters CONSTANT)
    Q_PROPERTY(QUrl openFilesFolder READ openFilesFolder CONSTANT)

public:
    enum Role {
        menuRole = Qt::UserRole + 1,
        titleRole,
        enabledRole,
        checkableRole,
        checkedRole,
        separatorAboveRole,
        actionIdRole,
        sequenceRole,
        shortcutTextRole,
    };

    struct Item {
        QString menu{};
        QString title{};
        bool enabled = true;
        bool checkable = false;
        bool checked = false;
        bool separatorAbove = false;
        QString actionId{};
        QString sequence{};
        QString shortcutText{};
        bool operator==(const Item&) const = default;
    };

    using QAbstractListModel::QAbstractListModel;

    AppContext* context() const { return context_; }
    // Set once, before the menus show.
    void setContext(AppContext* context);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    const std::vector<Item>& items() const { return items_; }

    // The open-files dialog's filter: the audio files the player opens.
    static QStringList audioNameFilters();
    // The folder the open-files dialog starts in: the user's music folder (the desktop's, else
    // ~/Music), or the home folder while that does not exist.
    static QUrl openFilesFolder();
    // Carries out the item of that action id; a disabled item, or an unknown id, does nothing.
    Q_INVOKABLE void trigger(const QString& actionId);
    // The files chosen in the open-files dialog, in its order.
    Q_INVOKABLE void openFiles(const QList<QUrl>& urls);

signals:
    void contextChanged();
    // The window shows its open-files dialog.
    void openFilesRequested();
    // The application quits the way its other quit commands do.
    void quitRequested();
    // Debug builds: the window opens the menu of that title, the one that the setting
    // "LyrelleOpenMenu" names, once when the library first shows (for pictures of it).
    void launchMenuRequested(const QString& title);

private:
    void attach(AppContext& context);
    void refresh();
    void followPhase();
    void run(AppCommand command);
    void run(MenuOnly action);
    void openWindow(const QString& id);

    ContextSlot context_;
    std::vector<Item> items_;
    bool launchMenuShown_ = false;
};

} // namespace lyrelle
