/*
 * Paints a full track circle and, over it, the arc for the current fraction. Each setter ignores
 * an equal value; otherwise it stores, announces and asks for a repaint, so paint reads only the
 * stored members.
 */
#include "Views/Common/ProgressRing.hpp"

#include "Views/Common/RingRules.hpp"

#include <QPainter>
#include <cmath>

namespace lyrelle {

namespace {

constexpr double lineWidth = 2;

} // namespace

ProgressRing::ProgressRing(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void ProgressRing::paint(QPainter* painter) {
    const double side = std::min(width(), height());
    // The pen straddles the outline, so the circle is inset by half its width: in a 20 × 20 item
    // it starts at 1 and measures 18, and the stroke ends at the item's edge.
    const QRectF circle((width() - side) / 2 + lineWidth / 2, (height() - side) / 2 + lineWidth / 2,
                        side - lineWidth, side - lineWidth);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(trackColor_, lineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter->drawEllipse(circle);
    painter->setPen(QPen(arcColor_, lineWidth, Qt::SolidLine, Qt::RoundCap));
    // Angles in 1/16 degree, counter-clockwise from three o'clock: start at the top, go clockwise.
    const int span = int(std::lround(-RingRules::shown(fraction_) * 360 * 16));
    // A fraction of 0.25 gives a span of -1440, a quarter turn clockwise from the top.
    painter->drawArc(circle, 90 * 16, span);
}

void ProgressRing::setFraction(double fraction) {
    if (fraction == fraction_) {
        return;
    }
    fraction_ = fraction;
    emit fractionChanged();
    update();
}

void ProgressRing::setTrackColor(const QColor& color) {
    if (color == trackColor_) {
        return;
    }
    trackColor_ = color;
    emit trackColorChanged();
    update();
}

void ProgressRing::setArcColor(const QColor& color) {
    if (color == arcColor_) {
        return;
    }
    arcColor_ = color;
    emit arcColorChanged();
    update();
}

} // namespace lyrelle
