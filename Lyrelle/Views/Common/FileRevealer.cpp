/*
 * Asks the file manager over D-Bus to show a file and, if the call fails, hands its folder to the
 * opener.
 */
#include "Views/Common/FileRevealer.hpp"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>

namespace lyrelle {

FileRevealer::FileRevealer(QDBusConnection bus, OpenURL openFolder)
    : bus_(std::move(bus)), openFolder_(std::move(openFolder)) {
    if (!openFolder_) {
        openFolder_ = [](const QUrl& folder) { QDesktopServices::openUrl(folder); };
    }
}

void FileRevealer::reveal(const std::filesystem::path& file) const {
    const QUrl fileURL = QUrl::fromLocalFile(QString::fromStdString(file.string()));
    const QUrl folderURL = QUrl::fromLocalFile(QString::fromStdString(file.parent_path().string()));
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes URIs, not paths, so a space in a file name travels as %20.
    call << QStringList{fileURL.toString(QUrl::FullyEncoded)} << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call));
    // The opener is copied into the handler, so the fallback does not need this object to be alive
    // when the reply comes. The watcher has no parent and frees itself, by deleteLater() because
    // its own signal is still being delivered.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished,
                     [watcher, folderURL, openFolder = openFolder_] {
                         if (watcher->isError()) {
                             openFolder(folderURL);
                         }
                         watcher->deleteLater();
                     });
}

} // namespace lyrelle
