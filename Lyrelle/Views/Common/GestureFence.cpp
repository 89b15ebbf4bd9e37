#include "Views/Common/GestureFence.hpp"

#include <QPointerEvent>

namespace lyrelle {

GestureFence::GestureFence(QQuickItem* parent) : QQuickItem(parent) {
    setFiltersChildMouseEvents(true);
}

bool GestureFence::holds(const QObject* grabber) const {
    // A pointer handler's object parent is the item it serves.
    const auto* item = qobject_cast<const QQuickItem*>(grabber);
    if (!item && grabber) {
        item = qobject_cast<const QQuickItem*>(grabber->parent());
    }
    return item && (item == this || isAncestorOf(item));
}

bool GestureFence::childMouseEventFilter(QQuickItem* /*item*/, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
        break;
    default:
        // A press reaches the handlers outside after those inside: nothing to drop yet.
        return false;
    }
    auto* pointer = static_cast<QPointerEvent*>(event);
    for (const QEventPoint& point : pointer->points()) {
        if (!holds(pointer->exclusiveGrabber(point))) {
            continue;
        }
        for (const QPointer<QObject>& watcher : pointer->passiveGrabbers(point)) {
            if (watcher && !holds(watcher)) {
                pointer->removePassiveGrabber(point, watcher);
            }
        }
    }
    return false;
}

} // namespace lyrelle
