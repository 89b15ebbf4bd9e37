#pragma once

#include <QString>

namespace lyrelle {

// A location as the pages show it: the user's home folder written "~" when the path starts inside
// it. Only a leading home folder is replaced, ending at a separator, so with the home "/home/al"
// "/home/alice/Musique" stays as it is.
QString abbreviatedHomePath(const QString& path, const QString& home);
// The same with the home folder of the user running the application.
QString abbreviatedHomePath(const QString& path);

} // namespace lyrelle
