#include "Views/Shell/TabOrder.hpp"

#include <QKeyEvent>
#include <QQuickWindow>

namespace lyrelle {

namespace {

bool isTabStop(const QQuickItem& item) {
    return item.activeFocusOnTab() && item.isVisible() && item.isEnabled();
}

bool partHolds(const QQuickItem& part, const QQuickItem* item) {
    return item && (item == &part || part.isAncestorOf(item));
}

// The first item of `part` that Tab stops at, or null.
QQuickItem* firstStopIn(QQuickItem& part) {
    if (!part.isVisible()) {
        return nullptr;
    }
    if (isTabStop(part)) {
        return &part;
    }
    QQuickItem* next = part.nextItemInFocusChain(true);
    return partHolds(part, next) ? next : nullptr;
}

// The last item of `part` that Tab stops at, or null.
QQuickItem* lastStopIn(QQuickItem& part) {
    QQuickItem* const first = firstStopIn(part);
    QQuickItem* last = first;
    // Up to the part's end, or round to its first stop when the chain never leaves it.
    for (QQuickItem* next = first ? first->nextItemInFocusChain(true) : nullptr;
         partHolds(part, next) && next != first && next != last; next = next->nextItemInFocusChain(true)) {
        last = next;
    }
    return last;
}

// Gives the keys to `stop`. A list whose header holds buttons keeps, as a focus scope, the button
// that had the keys last, and would give them back to it rather than to its rows: it forgets it.
void giveKeysTo(QQuickItem& stop, Qt::FocusReason reason) {
    if (stop.flags() & QQuickItem::ItemIsFocusScope) {
        if (QQuickItem* remembered = stop.scopedFocusItem(); remembered && remembered->activeFocusOnTab()) {
            remembered->setFocus(false);
        }
    }
    stop.forceActiveFocus(reason);
}

// The item that moves the keys on Tab: the one that has them or, as Qt looks for it, the nearest
// item holding it that Tab stops at (a list whose row has the keys).
QQuickItem* tabHandlerOf(QQuickItem* focus) {
    while (focus && !focus->activeFocusOnTab()) {
        focus = focus->parentItem();
    }
    return focus;
}

// The nearest item above `item` that Tab stops at, or null.
QQuickItem* enclosingTabStop(QQuickItem* item) {
    for (QQuickItem* above = item->parentItem(); above; above = above->parentItem()) {
        if (isTabStop(*above)) {
            return above;
        }
    }
    return nullptr;
}

} // namespace

TabOrder::TabOrder(QObject* parent) : QObject(parent) {}

QList<QQuickItem*> TabOrder::parts() const {
    QList<QQuickItem*> shown;
    for (const QPointer<QQuickItem>& part : parts_) {
        shown.append(part.data());
    }
    return shown;
}

void TabOrder::setParts(const QList<QQuickItem*>& parts) {
    if (parts == this->parts()) {
        return;
    }
    parts_.clear();
    for (QQuickItem* part : parts) {
        parts_.append(part);
    }
    disconnect(windowChange_);
    if (!parts_.isEmpty() && parts_.first()) {
        windowChange_ = connect(parts_.first(), &QQuickItem::windowChanged, this, &TabOrder::followWindow);
    }
    followWindow();
    emit partsChanged();
}

void TabOrder::followWindow() {
    QQuickWindow* now = !parts_.isEmpty() && parts_.first() ? parts_.first()->window() : nullptr;
    if (now == window_) {
        return;
    }
    if (window_) {
        window_->removeEventFilter(this);
    }
    window_ = now;
    if (window_) {
        window_->installEventFilter(this);
    }
}

int TabOrder::partOf(const QQuickItem* item) const {
    for (int at = 0; at < parts_.size(); ++at) {
        if (parts_[at] && partHolds(*parts_[at], item)) {
            return at;
        }
    }
    return -1;
}

bool TabOrder::enterNextPart(int from, bool forward) const {
    const auto count = static_cast<int>(parts_.size());
    for (int step = 1; step <= count; ++step) {
        const int at = ((from + (forward ? step : -step)) % count + count) % count;
        if (!parts_[at]) {
            continue;
        }
        if (QQuickItem* stop = forward ? firstStopIn(*parts_[at]) : lastStopIn(*parts_[at])) {
            giveKeysTo(*stop, forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return false;
}

bool TabOrder::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || watched != window_) {
        return false;
    }
    const auto& key = *static_cast<QKeyEvent*>(event);
    const auto held = key.modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    const bool forward = key.key() == Qt::Key_Tab && !(key.modifiers() & Qt::ShiftModifier);
    const bool backward = key.key() == Qt::Key_Backtab || (key.key() == Qt::Key_Tab && !forward);
    if (!(forward || backward) || held != Qt::NoModifier) {
        return false;
    }
    QQuickItem* focus = window_->activeFocusItem();
    QQuickItem* handler = tabHandlerOf(focus);
    const int part = partOf(handler);
    if (part < 0) {
        return false;
    }
    QQuickItem* next = handler->nextItemInFocusChain(forward);
    // Shift+Tab out of a list's header comes to the list, its rows, which come first in the tree;
    // Qt's chain passes by the list that holds the keys.
    if (QQuickItem* holder = enclosingTabStop(handler);
        !forward && holder && partOf(holder) == part && !partHolds(*holder, next)) {
        giveKeysTo(*holder, Qt::BacktabFocusReason);
        return true;
    }
    if (!next || next == handler || partOf(next) != part) {
        return enterNextPart(part, forward);
    }
    giveKeysTo(*next, forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

} // namespace lyrelle
