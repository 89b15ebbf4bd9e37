#include "Views/Common/FocusInView.hpp"

#include <QQuickWindow>
#include <algorithm>

namespace lyrelle {

namespace {

// Room left between the focused control and the view's edge, so that its focus mark shows too.
constexpr double focusRevealMargin = 8;

void revealFocusIn(QQuickItem& flickable, const QQuickItem& shown) {
    auto* content = flickable.property("contentItem").value<QQuickItem*>();
    if (!content) {
        return;
    }
    const QRectF span = shown.mapRectToItem(content, QRectF(0, 0, shown.width(), shown.height()));
    const double lowest = flickable.property("originY").toDouble();
    const double highest =
        std::max(lowest, lowest + flickable.property("contentHeight").toDouble() - flickable.height());
    const double contentY = flickable.property("contentY").toDouble();
    const double revealed =
        FocusInView::revealedY(contentY, flickable.height(), span.top(), span.bottom(), lowest, highest);
    if (revealed != contentY) {
        flickable.setProperty("contentY", revealed);
    }
}

} // namespace

FocusInView::FocusInView(QObject* parent) : QObject(parent) {}

void FocusInView::setScope(QQuickItem* scope) {
    if (scope == scope_) {
        return;
    }
    disconnect(windowChange_);
    scope_ = scope;
    if (scope_) {
        windowChange_ = connect(scope_, &QQuickItem::windowChanged, this, &FocusInView::followWindow);
    }
    followWindow();
    emit scopeChanged();
}

double FocusInView::revealedY(double contentY, double viewHeight, double top, double bottom, double lowest,
                              double highest) {
    double revealed = contentY;
    if (bottom + focusRevealMargin > contentY + viewHeight) {
        revealed = bottom + focusRevealMargin - viewHeight;
    }
    // The top wins over the bottom for a control taller than the view.
    revealed = std::min(revealed, top - focusRevealMargin);
    return std::clamp(revealed, lowest, std::max(lowest, highest));
}

void FocusInView::followWindow() {
    disconnect(focusChange_);
    if (QQuickWindow* window = scope_ ? scope_->window() : nullptr) {
        focusChange_ = connect(window, &QQuickWindow::activeFocusItemChanged, this, &FocusInView::reveal);
    }
}

void FocusInView::reveal() {
    QQuickItem* focus = scope_ && scope_->window() ? scope_->window()->activeFocusItem() : nullptr;
    if (!focus || !scope_->isAncestorOf(focus)) {
        return;
    }
    // The innermost view first: an outer one then scrolls to where the inner one shows the item.
    for (QQuickItem* above = focus->parentItem(); above && above != scope_; above = above->parentItem()) {
        if (above->inherits("QQuickFlickable")) {
            revealFocusIn(*above, *focus);
        }
    }
}

} // namespace lyrelle
