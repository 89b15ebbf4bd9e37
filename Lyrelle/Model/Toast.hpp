#pragma once

#include <QObject>
#include <QString>

namespace lyrelle {

// A transient message at the top of the main window; error toasts show a warning and stay longer.
struct Toast {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString text MEMBER text CONSTANT)
    Q_PROPERTY(bool isError MEMBER isError CONSTANT)

public:
    QString id; // a fresh UUID per toast
    QString text;
    bool isError = false;

    bool operator==(const Toast&) const = default;
};

} // namespace lyrelle
