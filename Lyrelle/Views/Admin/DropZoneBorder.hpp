#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace lyrelle {

// The drop zone's background: a rounded rectangle with a dashed border drawn inside its edge
// (7-point dashes, 5-point gaps, flat caps, miter joins). Painted, so that it draws alike on every
// scene graph backend.
//
// Threading: main thread only.
class DropZoneBorder : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor strokeColor MEMBER strokeColor_ NOTIFY appearanceChanged)
    Q_PROPERTY(QColor fillColor MEMBER fillColor_ NOTIFY appearanceChanged)

public:
    static constexpr qreal lineWidth = 1.5;
    static constexpr qreal radius = 14;

    explicit DropZoneBorder(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

signals:
    void appearanceChanged();

private:
    QColor strokeColor_;
    QColor fillColor_ = Qt::transparent;
};

} // namespace lyrelle
