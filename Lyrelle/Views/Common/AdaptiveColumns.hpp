#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace lyrelle {

// An adaptive grid's columns for QML: set the width and the column bounds, read the count and the
// width of a column.
//
// Threading: main thread only.
class AdaptiveColumns : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double width MEMBER width_ NOTIFY changed)
    Q_PROPERTY(double minimum MEMBER minimum_ NOTIFY changed)
    Q_PROPERTY(double maximum MEMBER maximum_ NOTIFY changed)
    Q_PROPERTY(double spacing MEMBER spacing_ NOTIFY changed)
    Q_PROPERTY(int columns READ columns NOTIFY changed)
    Q_PROPERTY(double columnWidth READ columnWidth NOTIFY changed)

public:
    using QObject::QObject;

    int columns() const;
    double columnWidth() const;

signals:
    void changed();

private:
    double width_ = 0;
    double minimum_ = 0;
    double maximum_ = 0;
    double spacing_ = 0;
};

} // namespace lyrelle
