#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace lyrelle {

// What `VerticalSlider` asks while it draws and is dragged (see EqualiserRules).
class VerticalSliderRule : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // Where `value` stands between the ends, not clamped.
    Q_INVOKABLE double fraction(double value, double lower, double upper) const;
    // The snapped value under a pointer `y` points below the top of a slider `height` points high.
    Q_INVOKABLE double valueAt(double y, double height, double lower, double upper) const;
};

} // namespace lyrelle
