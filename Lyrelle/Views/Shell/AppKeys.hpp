#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QKeyEvent;
class QQuickWindow;

namespace lyrelle {

class CommandsListModel;

// The application's own keys, over every window of the process (the main window, the mini player,
// the settings window): one filter instead of a shortcut object per command.
//
// - A command's key carries the command out, unless the control with the focus takes that key:
//   a text field keeps the keys it types or edits with (it says so the way Qt asks before a
//   shortcut), and a key without Ctrl, Alt or Meta goes to the focused control first, so that Space
//   presses a focused button and the arrows move through a focused list; the command acts only
//   when nothing took the key.
// - Return and Enter press a focused button, as Space does, before any shortcut on them (a
//   screen's default action) can take them.
//
// Threading: main thread only.
class AppKeys : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE("Views/Shell/CommandsListModel.hpp")
    QML_ELEMENT
    Q_PROPERTY(lyrelle::CommandsListModel* commands READ commands WRITE setCommands NOTIFY commandsChanged)

public:
    explicit AppKeys(QObject* parent = nullptr);

    CommandsListModel* commands() const { return commands_; }
    void setCommands(CommandsListModel* commands);

signals:
    void commandsChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The action id of the enabled command bound to the key, or an empty text.
    QString commandFor(const QKeyEvent& key) const;

    QPointer<CommandsListModel> commands_;
};

} // namespace lyrelle
