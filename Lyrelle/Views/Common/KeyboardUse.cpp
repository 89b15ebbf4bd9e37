/*
 * Tracks whether the keyboard or a pointer was used last, through an event filter on the whole
 * application, and tells which keys open a menu. The application object must exist before one of
 * these is made.
 */
#include "Views/Common/KeyboardUse.hpp"

#include <QCoreApplication>
#include <QEvent>

namespace lyrelle {

KeyboardUse::KeyboardUse(QObject* parent) : QObject(parent) {
    QCoreApplication::instance()->installEventFilter(this);
}

bool KeyboardUse::opensMenu(int key, int modifiers) {
    // The keypad flag says where a key sits, so it is dropped before the exact comparison;
    // Ctrl+Shift+F10 still does not match.
    const auto held = Qt::KeyboardModifiers(modifiers) & ~Qt::KeypadModifier;
    return (key == Qt::Key_Menu && held == Qt::NoModifier) ||
           (key == Qt::Key_F10 && held == Qt::ShiftModifier);
}

bool KeyboardUse::eventFilter(QObject* watched, QEvent* event) {
    // What a window gets from the platform, once per press; its items get copies.
    if (watched->isWindowType()) {
        switch (event->type()) {
        case QEvent::KeyPress:
            setActive(true);
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::TouchBegin:
            setActive(false);
            break;
        default:
            break;
        }
    }
    // Events are only observed: false lets each go on to its receiver.
    return false;
}

void KeyboardUse::setActive(bool active) {
    if (active != active_) {
        active_ = active;
        emit activeChanged();
    }
}

} // namespace lyrelle
