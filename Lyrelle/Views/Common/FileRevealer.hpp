#pragma once

#include <QDBusConnection>
#include <QUrl>
#include <filesystem>
#include <functional>

namespace lyrelle {

// Shows a file in the desktop's file manager with the file selected, through the file manager's
// D-Bus interface (org.freedesktop.FileManager1.ShowItems); where no file manager answers there,
// opens the file's folder instead. Never runs a command line.
//
// Threading: main thread only; `reveal` returns at once and falls back once the bus has answered.
class FileRevealer {
public:
    using OpenURL = std::function<void(const QUrl&)>;

    // `openFolder` none: the desktop's default handler of the folder.
    explicit FileRevealer(QDBusConnection bus = QDBusConnection::sessionBus(), OpenURL openFolder = {});

    void reveal(const std::filesystem::path& file) const;

private:
    QDBusConnection bus_;
    OpenURL openFolder_;
};

} // namespace lyrelle
