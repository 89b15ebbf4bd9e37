#pragma once

#include <QPointer>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace lyrelle {

class EqualiserVM;

// One column of the equaliser, drawn as one item: its gain as text, a vertical slider 22 × 96 (a
// track, a fill from the bottom and a thumb) and its label, read from column `index` of `equaliser`.
// Pressing or dragging on the slider writes the snapped gain under the pointer, a double click writes
// 0. A drag changes the gain at nearly every move: one item that redraws when its frame is drawn,
// rather than texts and shapes each laid out again at every change, keeps a drag as cheap as a
// plain slider's.
//
// Threading: main thread only.
class EqualiserColumnItem : public QQuickPaintedItem {
    Q_OBJECT
    Q_MOC_INCLUDE("Views/Settings/EqualiserVM.hpp")
    QML_ELEMENT
    Q_PROPERTY(lyrelle::EqualiserVM* equaliser READ equaliser WRITE setEqualiser NOTIFY columnChanged)
    Q_PROPERTY(int index READ index WRITE setIndex NOTIFY columnChanged)
    Q_PROPERTY(QString label READ label NOTIFY columnChanged)
    Q_PROPERTY(double gain READ gain NOTIFY gainChanged)
    // The gain as shown ("+3") and as read out ("3 décibels"); each changes only with its text.
    Q_PROPERTY(QString gainText READ gainText NOTIFY gainTextChanged)
    Q_PROPERTY(QString spokenGain READ spokenGain NOTIFY spokenGainChanged)
    // Where the slider is drawn, in the item.
    Q_PROPERTY(QRectF sliderRect READ sliderRect NOTIFY sliderRectChanged)

public:
    explicit EqualiserColumnItem(QQuickItem* parent = nullptr);

    void paint(QPainter* painter) override;

    EqualiserVM* equaliser() const { return equaliser_; }
    void setEqualiser(EqualiserVM* equaliser);
    int index() const { return index_; }
    void setIndex(int index);
    QString label() const { return label_; }
    double gain() const { return gain_; }
    QString gainText() const;
    QString spokenGain() const;
    QRectF sliderRect() const;

signals:
    void columnChanged();
    void gainChanged();
    void gainTextChanged();
    void spokenGainChanged();
    void sliderRectChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseUngrabEvent() override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void readColumn();
    void readGain();
    // Writes the gain under a pointer `y` points below the item's top.
    void drag(double y);

    QPointer<EqualiserVM> equaliser_;
    int index_ = -1;
    QString label_;
    double gain_ = 0;
};

} // namespace lyrelle
