/*
 * Gives QML the text sizes as constant properties, so bindings read them once and no change signal
 * exists. The roles run from 26 down to 9 pixels.
 */
#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace lyrelle {

// Font sizes in logical pixels, by the role of the text.
class Typography : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int largeTitle MEMBER largeTitle CONSTANT)
    Q_PROPERTY(int title2 MEMBER title2 CONSTANT)
    Q_PROPERTY(int title3 MEMBER title3 CONSTANT)
    Q_PROPERTY(int headline MEMBER headline CONSTANT)
    Q_PROPERTY(int body MEMBER body CONSTANT)
    Q_PROPERTY(int callout MEMBER callout CONSTANT)
    Q_PROPERTY(int caption MEMBER caption CONSTANT)
    Q_PROPERTY(int badge MEMBER badge CONSTANT)

public:
    using QObject::QObject;

    const int largeTitle = 26;
    const int title2 = 17;
    const int title3 = 15;
    // The same size as body: where the two must look different, something other than the size has
    // to do it.
    const int headline = 13;
    const int body = 13;
    const int callout = 12;
    const int caption = 10;
    const int badge = 9;
};

} // namespace lyrelle
