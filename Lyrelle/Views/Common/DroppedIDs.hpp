#pragma once

#include <QString>
#include <QStringList>

namespace lyrelle {

// Strings dropped on a playlist (its sidebar row or its page) come from any application: one
// candidate id per line, blank lines and lines too long to be an id left out, at most `maxDroppedIDs`
// of them.
inline constexpr qsizetype maxDroppedIDs = 5000;
inline constexpr qsizetype maxIDLength = 128;
QStringList droppedIDs(const QString& text);

} // namespace lyrelle
