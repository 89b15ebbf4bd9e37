#pragma once

#include <QObject>
#include <QString>

namespace lyrelle {

// The application's secondary windows as the views open them: the mini player ("mini") and the
// settings ("settings"). The shell's window manager builds them; the views name them by id alone.
//
// Threading: main thread only.
class AppWindows : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Shows and raises the window of that id; an unknown id opens nothing.
    Q_INVOKABLE virtual void open(const QString& id) = 0;
};

} // namespace lyrelle
