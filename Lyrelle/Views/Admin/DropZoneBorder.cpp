/*
 * Paints the zone's fill and dashed outline from one rounded path, and repaints when either colour
 * changes.
 */
#include "Views/Admin/DropZoneBorder.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

namespace lyrelle {

DropZoneBorder::DropZoneBorder(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    connect(this, &DropZoneBorder::appearanceChanged, this, [this] { update(); });
}

void DropZoneBorder::paint(QPainter* painter) {
    // A stroke is centred on its path, so moving the path in by 0.75 keeps the 1.5 line inside the
    // item; the corner radius of 13.25 puts the line's outer edge at 14.
    const qreal inset = lineWidth / 2;
    const QRectF edge = boundingRect().adjusted(inset, inset, -inset, -inset);
    QPainterPath shape;
    shape.addRoundedRect(edge, radius - inset, radius - inset);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(shape, fillColor_);
    QPen pen(strokeColor_, lineWidth, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    // In units of the line's width.
    pen.setDashPattern({7 / lineWidth, 5 / lineWidth});
    pen.setMiterLimit(10);
    painter->strokePath(shape, pen);
}

} // namespace lyrelle
