#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace lyrelle {

// Whether the person is using the keyboard: from a key pressed in a window of the application until
// the next press of a mouse button or a touch. A view that a click also gives the focus shows where
// the keyboard is only while it is in use, so a click leaves no ring behind; and which keys ask for
// the menu of what the keyboard is on.
//
// Threading: main thread only.
class KeyboardUse : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool active READ active NOTIFY activeChanged)

public:
    explicit KeyboardUse(QObject* parent = nullptr);

    bool active() const { return active_; }

    // The Menu key, and Shift+F10 for keyboards without it.
    Q_INVOKABLE static bool opensMenu(int key, int modifiers);

signals:
    void activeChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setActive(bool active);

    bool active_ = false;
};

} // namespace lyrelle
