#include "Views/Shell/MenuBarRest.hpp"

#include <QCoreApplication>
#include <QHoverEvent>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

namespace lyrelle {

namespace {

QList<QQuickItem*> titlesOf(QQuickItem& bar) {
    QList<QQuickItem*> titles;
    const int count = bar.property("count").toInt();
    for (int i = 0; i < count; ++i) {
        QQuickItem* title = nullptr;
        QMetaObject::invokeMethod(&bar, "itemAt", Q_RETURN_ARG(QQuickItem*, title), Q_ARG(int, i));
        if (title) {
            titles.append(title);
        }
    }
    return titles;
}

QObject* menuOf(const QQuickItem& title) {
    return title.property("menu").value<QObject*>();
}

// The pointer left the bar, as far as the bar knows: out of the menu mode, it lets its title go.
void leave(QQuickItem& bar) {
    QHoverEvent left(QEvent::HoverLeave, QPointF(-1, -1), QPointF(-1, -1), QPointF(-1, -1));
    QCoreApplication::sendEvent(&bar, &left);
}

} // namespace

void MenuBarRest::menuClosed(QQuickItem* bar, QObject* menu) const {
    if (!bar || !bar->window()) {
        return;
    }
    const QList<QQuickItem*> titles = titlesOf(*bar);
    QQuickItem* closedTitle = nullptr;
    for (QQuickItem* title : titles) {
        QObject* titleMenu = menuOf(*title);
        if (titleMenu && titleMenu != menu && titleMenu->property("visible").toBool()) {
            return; // the bar moved on to another menu
        }
        if (titleMenu == menu) {
            closedTitle = title;
        }
    }
    if (!closedTitle || !closedTitle->property("highlighted").toBool()) {
        return;
    }
    const QPointer<QQuickItem> focused = bar->window()->activeFocusItem();
    leave(*bar);
    if (closedTitle->property("highlighted").toBool()) {
        // Still in the menu mode: choosing the title of the open menu is what leaves it.
        QMetaObject::invokeMethod(closedTitle, "triggered");
        leave(*bar);
    }
    if (focused && !focused->hasActiveFocus()) {
        focused->forceActiveFocus();
    }
}

} // namespace lyrelle
