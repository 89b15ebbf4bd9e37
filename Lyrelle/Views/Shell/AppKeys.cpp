#include "Views/Shell/AppKeys.hpp"

#include "Views/Common/AppContext.hpp"
#include "Views/Shell/CommandsListModel.hpp"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QQuickItem>
#include <QQuickWindow>

namespace lyrelle {

namespace {

constexpr Qt::KeyboardModifiers commandModifiers = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

Qt::KeyboardModifiers modifiersOf(const QKeyEvent& key) {
    return key.modifiers() & ~Qt::KeypadModifier;
}

// Qt's own question before a shortcut: a text field accepts the keys it types or edits with.
bool focusOverrides(QObject& focus, const QKeyEvent& key) {
    QKeyEvent override(QEvent::ShortcutOverride, key.key(), key.modifiers(), key.text(), key.isAutoRepeat(),
                       key.count());
    override.ignore();
    QCoreApplication::sendEvent(&focus, &override);
    return override.isAccepted();
}

// Hands the key to the focused item and up through its parents until one takes it, as the window
// would; true when one did.
bool deliver(QQuickItem* item, QKeyEvent& key) {
    for (; item; item = item->parentItem()) {
        key.accept();
        QCoreApplication::sendEvent(item, &key);
        if (key.isAccepted()) {
            return true;
        }
    }
    return false;
}

// Return or Enter, without a modifier, while a button has the focus.
bool isReturnOnButton(const QQuickItem* focus, const QKeyEvent& key) {
    const bool isReturn = key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
    return isReturn && modifiersOf(key) == Qt::NoModifier && focus && focus->inherits("QQuickAbstractButton");
}

// A focused button gets Return as the Space press it knows.
bool pressButton(QQuickItem* focus, const QKeyEvent& key) {
    if (!isReturnOnButton(focus, key)) {
        return false;
    }
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QCoreApplication::sendEvent(focus, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QCoreApplication::sendEvent(focus, &release);
    return true;
}

} // namespace

AppKeys::AppKeys(QObject* parent) : QObject(parent) {
    QCoreApplication::instance()->installEventFilter(this);
}

void AppKeys::setCommands(CommandsListModel* commands) {
    if (commands == commands_) {
        return;
    }
    commands_ = commands;
    emit commandsChanged();
}

QString AppKeys::commandFor(const QKeyEvent& key) const {
    if (!commands_) {
        return {};
    }
    const QKeySequence pressed(QKeyCombination(modifiersOf(key), Qt::Key(key.key())));
    for (const CommandsListModel::Item& item : commands_->items()) {
        if (item.enabled && !item.sequence.isEmpty() &&
            QKeySequence::fromString(item.sequence, QKeySequence::PortableText) == pressed) {
            return item.actionId;
        }
    }
    return {};
}

bool AppKeys::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) {
        return false;
    }
    auto* window = qobject_cast<QQuickWindow*>(watched);
    if (!window) {
        return false;
    }
    auto& key = *static_cast<QKeyEvent*>(event);
    QQuickItem* focus = window->activeFocusItem();
    if (event->type() == QEvent::ShortcutOverride) {
        // Before any shortcut (a screen's default action on Return): the focused button keeps it.
        if (isReturnOnButton(focus, key)) {
            key.accept();
            return true;
        }
        return false;
    }
    if (pressButton(focus, key)) {
        return true;
    }
    const QString actionId = commandFor(key);
    if (actionId.isEmpty()) {
        return false;
    }
    if (focus && focusOverrides(*focus, key)) {
        return false;
    }
    if (!(modifiersOf(key) & commandModifiers) && deliver(focus, key)) {
        return true;
    }
    commands_->trigger(actionId);
    return true;
}

} // namespace lyrelle
