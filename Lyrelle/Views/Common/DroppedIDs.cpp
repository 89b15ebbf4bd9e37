/*
 * Splits dropped text into candidate ids, in their order and with duplicates kept.
 */
#include "Views/Common/DroppedIDs.hpp"

#include <QRegularExpression>

namespace lyrelle {

QStringList droppedIDs(const QString& text) {
    static const QRegularExpression lineBreaks(QStringLiteral("[\\r\\n]+"));
    QStringList ids;
    for (const QString& line : text.split(lineBreaks, Qt::SkipEmptyParts)) {
        if (ids.size() == maxDroppedIDs) {
            break;
        }
        // Trimming serves only the blank test: an accepted line keeps its outer spaces, which
        // count towards its length.
        if (!line.trimmed().isEmpty() && line.size() <= maxIDLength) {
            ids.append(line);
        }
    }
    return ids;
}

} // namespace lyrelle
