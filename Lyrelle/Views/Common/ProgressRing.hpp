#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace lyrelle {

// A thin circular progress indicator filling the size its user gives it: a track circle and an arc
// from the top, clockwise, of the shown part of `fraction` (see RingRules). Main thread only.
class ProgressRing : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double fraction READ fraction WRITE setFraction NOTIFY fractionChanged)
    Q_PROPERTY(QColor trackColor READ trackColor WRITE setTrackColor NOTIFY trackColorChanged)
    Q_PROPERTY(QColor arcColor READ arcColor WRITE setArcColor NOTIFY arcColorChanged)

public:
    explicit ProgressRing(QQuickItem* parent = nullptr);

    void paint(QPainter* painter) override;

    double fraction() const { return fraction_; }
    void setFraction(double fraction);
    QColor trackColor() const { return trackColor_; }
    void setTrackColor(const QColor& color);
    QColor arcColor() const { return arcColor_; }
    void setArcColor(const QColor& color);

signals:
    void fractionChanged();
    void trackColorChanged();
    void arcColorChanged();

private:
    double fraction_ = 0;
    QColor trackColor_;
    QColor arcColor_;
};

} // namespace lyrelle
