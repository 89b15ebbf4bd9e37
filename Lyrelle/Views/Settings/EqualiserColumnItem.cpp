/*
 * Draws one equaliser column and turns mouse gestures into gains. A gesture only writes to the
 * view model through setGain; the new value comes back by the gainChanged signal to readGain,
 * which keeps it, emits what changed and schedules a repaint. Drawing and hit testing both use
 * sliderRect, so the slider responds where it is seen. The view model and the index can be set in
 * either order, because each setter reads the gain again.
 */
#include "Views/Settings/EqualiserColumnItem.hpp"

#include "Views/Common/Palette.hpp"
#include "Views/Settings/EqualiserRules.hpp"
#include "Views/Settings/EqualiserVM.hpp"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace lyrelle {

namespace {

constexpr double sliderWidth = 22;
constexpr double sliderHeight = 96;
constexpr double spacing = 4;
constexpr double trackWidth = 4;
constexpr double thumbSide = 13;
// One point wider than the thumb, so half a point of shadow shows on each side.
constexpr double shadowSide = 14;
constexpr int textPixels = 9;

// The font of the gain and the label, and the height of a line of it, made once.
struct ColumnFont {
    QFont font;
    double lineHeight;

    ColumnFont() : font(QGuiApplication::font()) {
        font.setPixelSize(textPixels);
        lineHeight = std::ceil(QFontMetricsF(font).height());
    }
};

// Made at the first call, not at program start, because fonts need the QGuiApplication to exist.
const ColumnFont& columnFont() {
    static const ColumnFont made;
    return made;
}

} // namespace

EqualiserColumnItem::EqualiserColumnItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    setImplicitSize(sliderWidth, 2 * columnFont().lineHeight + 2 * spacing + sliderHeight);
}

void EqualiserColumnItem::setEqualiser(EqualiserVM* equaliser) {
    if (equaliser == equaliser_) {
        return;
    }
    // The QPointer is null once the view model is destroyed, and there is then nothing to
    // disconnect. A model that is still alive must be disconnected before it is replaced, or its
    // signals would go on reaching this item.
    if (equaliser_) {
        disconnect(equaliser_, nullptr, this, nullptr);
    }
    equaliser_ = equaliser;
    if (equaliser_) {
        connect(equaliser_, &EqualiserVM::gainChanged, this, [this](int column) {
            // The index is read when the signal arrives, so setIndex needs no new connection.
            if (column == index_) {
                readGain();
            }
        });
    }
    emit columnChanged();
    readGain();
}

void EqualiserColumnItem::setIndex(int index) {
    if (index == index_) {
        return;
    }
    index_ = index;
    label_ = EqualiserVM::label(index);
    const double labelWidth = std::ceil(QFontMetricsF(columnFont().font).horizontalAdvance(label_));
    // A label wider than the slider widens the item, and sliderRect keeps the slider in the
    // middle.
    setImplicitWidth(std::max(sliderWidth, labelWidth));
    emit columnChanged();
    readGain();
    // Needed for the new label: readGain returns without a repaint when both columns have the same
    // gain.
    update();
}

QRectF EqualiserColumnItem::sliderRect() const {
    // Centred across and placed under the gain's line: in an item 40 points wide the slider starts
    // at x = (40 - 22) / 2 = 9.
    return {(width() - sliderWidth) / 2, columnFont().lineHeight + spacing, sliderWidth, sliderHeight};
}

QString EqualiserColumnItem::gainText() const {
    return EqualiserRules::gainText(gain_);
}

QString EqualiserColumnItem::spokenGain() const {
    return EqualiserRules::spokenGain(gain_);
}

void EqualiserColumnItem::readGain() {
    const double gain = equaliser_ ? equaliser_->gain(index_) : 0;
    // NaN never equals itself, so without the second test a NaN gain would be announced at every
    // read.
    if (gain == gain_ || (std::isnan(gain) && std::isnan(gain_))) {
        return;
    }
    // Both texts are computed from gain_, so the old ones must be taken before it is replaced.
    // From 3 to 3.5 the shown text goes from "+3" to "+4" while the spoken one stays "3 décibels";
    // from 2 to 2.5 neither changes.
    const QString textBefore = gainText();
    const QString spokenBefore = spokenGain();
    gain_ = gain;
    emit gainChanged();
    // Half a decibel changes the drawing; the texts change only with the whole decibels.
    if (gainText() != textBefore) {
        emit gainTextChanged();
    }
    if (spokenGain() != spokenBefore) {
        emit spokenGainChanged();
    }
    update();
}

void EqualiserColumnItem::paint(QPainter* painter) {
    const ColumnFont& text = columnFont();
    const Palette& colours = Palette::shared();
    const QRectF slider = sliderRect();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setFont(text.font);
    painter->setPen(colours.secondary);
    const auto line = [&](double top, const QString& shown) {
        painter->drawText(QRectF(0, top, width(), text.lineHeight),
                          int(Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine), shown);
    };
    line(0, gainText());
    line(slider.bottom() + spacing, label_);

    // A gain that is not a number shows as the lowest.
    const double rawFraction =
        EqualiserRules::fraction(gain_, EqualiserRules::lowestGain, EqualiserRules::highestGain);
    // Infinite gains also count as 0 here, whatever their sign.
    const double fraction = std::isfinite(rawFraction) ? rawFraction : 0;
    const double centre = slider.center().x();
    painter->setPen(Qt::NoPen);
    painter->setBrush(colours.quaternary);
    painter->drawRoundedRect(QRectF(centre - trackWidth / 2, slider.top(), trackWidth, sliderHeight), 2, 2);
    // A gain below the range has a negative fraction, and the maximum keeps the height from going
    // under 0. A gain of 0 dB gives the fraction 0.5 and a fill of 48 points.
    const double fill = std::max(sliderHeight * fraction, 0.0);
    painter->setOpacity(0.8);
    painter->setBrush(colours.accent);
    painter->drawRoundedRect(QRectF(centre - trackWidth / 2, slider.bottom() - fill, trackWidth, fill), 2, 2);
    // Restored so that the thumb and its shadow are not drawn translucent like the fill.
    painter->setOpacity(1);
    // The thumb travels 96 - 13 = 83 points, which keeps it whole inside the slider at both ends;
    // at 0 dB its top is 41.5 points down.
    const double thumbTop = slider.top() + (sliderHeight - thumbSide) * (1 - fraction);
    // The thumb's shadow, half a point below it.
    painter->setBrush(QColor::fromRgbF(0, 0, 0, 0.33F));
    painter->drawEllipse(QPointF(centre, thumbTop + thumbSide / 2 + 0.5), shadowSide / 2, shadowSide / 2);
    painter->setBrush(Qt::white);
    painter->drawEllipse(QRectF(centre - thumbSide / 2, thumbTop, thumbSide, thumbSide));
}

void EqualiserColumnItem::mousePressEvent(QMouseEvent* event) {
    if (!sliderRect().contains(event->position())) {
        // An ignored press goes on to the items beneath, and this item does not get the moves that
        // follow it.
        event->ignore();
        return;
    }
    // A vertical drag is the slider's, not the scrolling page's.
    setKeepMouseGrab(true);
    drag(event->position().y());
}

void EqualiserColumnItem::mouseMoveEvent(QMouseEvent* event) {
    // No hit test here: a drag may leave the slider, and dragValue holds the gain at the end it
    // passed.
    drag(event->position().y());
}

void EqualiserColumnItem::mouseReleaseEvent(QMouseEvent*) {
    setKeepMouseGrab(false);
}

void EqualiserColumnItem::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!sliderRect().contains(event->position()) || !equaliser_) {
        event->ignore();
        return;
    }
    // The first click has already written the gain under the pointer; this write replaces it.
    equaliser_->setGain(index_, 0);
}

void EqualiserColumnItem::mouseUngrabEvent() {
    // No release comes once the grab is lost, so the flag is cleared here too.
    setKeepMouseGrab(false);
}

void EqualiserColumnItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // The rectangle is relative to the item, so moving the item without resizing it announces
    // nothing.
    if (newGeometry.size() != oldGeometry.size()) {
        emit sliderRectChanged();
    }
}

void EqualiserColumnItem::drag(double y) {
    if (!equaliser_) {
        return;
    }
    const QRectF slider = sliderRect();
    // With the slider's top at 15, a pointer at y = 39 is 24 points down of 96, a quarter of the
    // way, which gives 12 - 6 = 6 dB.
    equaliser_->setGain(index_,
                        EqualiserRules::dragValue(y - slider.top(), slider.height(),
                                                  EqualiserRules::lowestGain, EqualiserRules::highestGain));
}

} // namespace lyrelle
