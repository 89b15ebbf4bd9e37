#pragma once

#include "Views/Common/Tint.hpp"

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace lyrelle {

// The application's colours: the named tints of the rules and the surfaces of bars, materials and
// separators (light scheme). QML calls it `AppPalette`: Qt Quick has a `Palette` of its own.
// Main thread only, but for the shared instance, whose colours any thread may read.
class Palette : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(AppPalette)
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

public:
    using QObject::QObject;

    // The colours for what C++ draws: one instance, made once and only read, so any thread may.
    static const Palette& shared();

    // The colour of a `Tint` (given as its number, as QML holds it).
    Q_INVOKABLE QColor tint(int tint) const;

    const QColor window{0xf5, 0xf5, 0xf7};
    const QColor text{0x1d, 0x1d, 0x1f};
    // Texts of the lower levels stay at 4.5:1 at least against the window and the bars.
    const QColor secondary{0x54, 0x54, 0x58};
    const QColor tertiary{0x6b, 0x6b, 0x70};
    const QColor quaternary{0x3c, 0x3c, 0x43, 0x2d};
    const QColor accent{0x00, 0x7a, 0xff};
    const QColor orange{0xff, 0x95, 0x00};
    const QColor pink{0xff, 0x2d, 0x55};
    const QColor green{0x34, 0xc7, 0x59};
    // Menu items and buttons that delete.
    const QColor destructive{0xff, 0x3b, 0x30};
    const QColor barMaterial{0xf0, 0xf0, 0xf2, 0xeb};
    const QColor regularMaterial{0xfa, 0xfa, 0xfc, 0xf2};
    const QColor separator{0x3c, 0x3c, 0x43, 0x36};
    // The fill of a selected row.
    const QColor selection{0x3c, 0x3c, 0x43, 0x4c};
};

} // namespace lyrelle
