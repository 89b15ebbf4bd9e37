#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace lyrelle {

// The colours of the dark scheme, by the names `AppPalette` gives them, for what is drawn dark
// whatever the desktop's scheme (the now-playing panel). Controls that may be drawn in either take a
// `dark` flag and pick their colours here or from `AppPalette` by it.
// Main thread only.
class DarkPalette : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor window MEMBER window CONSTANT)
    Q_PROPERTY(QColor text MEMBER text CONSTANT)
    Q_PROPERTY(QColor secondary MEMBER secondary CONSTANT)
    Q_PROPERTY(QColor tertiary MEMBER tertiary CONSTANT)
    Q_PROPERTY(QColor quaternary MEMBER quaternary CONSTANT)
    Q_PROPERTY(QColor accent MEMBER accent CONSTANT)
    Q_PROPERTY(QColor orange MEMBER orange CONSTANT)
    Q_PROPERTY(QColor pink MEMBER pink CONSTANT)
    Q_PROPERTY(QColor green MEMBER green CONSTANT)
    Q_PROPERTY(QColor destructive MEMBER destructive CONSTANT)
    Q_PROPERTY(QColor barMaterial MEMBER barMaterial CONSTANT)
    Q_PROPERTY(QColor regularMaterial MEMBER regularMaterial CONSTANT)
    Q_PROPERTY(QColor separator MEMBER separator CONSTANT)
    Q_PROPERTY(QColor selection MEMBER selection CONSTANT)
    Q_PROPERTY(QColor disabledText MEMBER disabledText CONSTANT)

public:
    using QObject::QObject;

    const QColor window{0x1e, 0x1e, 0x1e};
    const QColor text{0xff, 0xff, 0xff};
    // Texts of the lower levels stay readable over a dark backdrop.
    const QColor secondary{0xeb, 0xeb, 0xf5, 0xb3};
    const QColor tertiary{0xeb, 0xeb, 0xf5, 0x8c};
    const QColor quaternary{0xeb, 0xeb, 0xf5, 0x2d};
    const QColor accent{0x0a, 0x84, 0xff};
    const QColor orange{0xff, 0x9f, 0x0a};
    const QColor pink{0xff, 0x37, 0x5f};
    const QColor green{0x30, 0xd1, 0x58};
    const QColor destructive{0xff, 0x45, 0x3a};
    const QColor barMaterial{0x28, 0x28, 0x2a, 0xeb};
    const QColor regularMaterial{0x1e, 0x1e, 0x20, 0xf2};
    const QColor separator{0x54, 0x54, 0x58, 0x99};
    const QColor selection{0xeb, 0xeb, 0xf5, 0x33};
    // The text of a disabled control, faded about as far into its face as the light style fades it.
    const QColor disabledText{0xeb, 0xeb, 0xf5, 0x66};
};

} // namespace lyrelle
