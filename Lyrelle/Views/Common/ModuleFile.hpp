#pragma once

#include <QUrl>

namespace lyrelle {

// The URL of `file` (e.g. "Settings/AudioSettings.qml") in the QML module "Lyrelle.Views", for
// components loaded only once they show: the module is built with the resource prefix "/", so it
// keeps each file under the module's path, whichever QML loads it.
inline QUrl moduleFile(const char* file) {
    return QUrl(QStringLiteral("qrc:/Lyrelle/Views/") + QString::fromUtf8(file));
}

} // namespace lyrelle
