#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

namespace lyrelle {

// Brings the window's menu bar back to rest when one of its menus closes and no other opens. The
// toolkit's menu bar leaves a menu that closes with the pointer still on its title (Escape after a
// click) with the title highlighted and the bar still opening menus on hover, so the next hover opens
// another title's menu and the click on it closes it again.
//
// Threading: main thread only.
class MenuBarRest : public QObject {
    Q_OBJECT
    QML_ELEMENT

public:
    using QObject::QObject;

    // `menu`, one of `bar`'s menus, has closed. The item with the focus keeps it.
    Q_INVOKABLE void menuClosed(QQuickItem* bar, QObject* menu) const;
};

} // namespace lyrelle
