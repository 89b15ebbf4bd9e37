/*
 * Shortens a path by comparing text only, without looking at the disk.
 */
#include "Views/Common/HomePath.hpp"

#include <QDir>

namespace lyrelle {

QString abbreviatedHomePath(const QString& path, const QString& home) {
    QString folder = home;
    // "/home/al/" becomes "/home/al", while "/" keeps its one character.
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) {
        folder.chop(1);
    }
    if (folder.isEmpty() || folder == QStringLiteral("/")) {
        return path;
    }
    if (path == folder) {
        return QStringLiteral("~");
    }
    // Equal paths have already returned, so a path with this prefix is longer and has a character
    // at that index.
    if (path.startsWith(folder) && path.at(folder.size()) == QLatin1Char('/')) {
        return QLatin1Char('~') + path.mid(folder.size());
    }
    return path;
}

QString abbreviatedHomePath(const QString& path) {
    return abbreviatedHomePath(path, QDir::homePath());
}

} // namespace lyrelle
