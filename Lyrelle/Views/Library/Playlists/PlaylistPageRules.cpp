/*
 * Words the header line and the offline button in French from plain counts and flags, and computes
 * edited copies of an entry list. Each edit hands back a new vector, so the caller's list stays as
 * it was until the caller adopts the result. A row is a position while an entry is matched by id,
 * so withoutEntry can drop several rows where one index drops a single one.
 */
#include "Views/Library/Playlists/PlaylistPageRules.hpp"

#include "Library/Format.hpp"

#include <algorithm>
#include <set>

namespace lyrelle::PlaylistPageRules {

QString infoLine(std::size_t entryCount, std::int64_t totalDurationMs, bool pendingCreation) {
    QString line = QString::number(entryCount) + QStringLiteral(" titres · ") +
                   QString::fromStdString(Format::longDuration(totalDurationMs));
    if (pendingCreation) {
        line += QStringLiteral(" · pas encore envoyée au cluster");
    }
    return line;
}

std::int64_t totalDurationMs(const std::vector<PlaylistEntry>& entries) {
    std::int64_t total = 0;
    for (const PlaylistEntry& entry : entries) {
        total += entry.track.durationMs;
    }
    return total;
}

OfflineButton offlineButton(bool pinned, std::int64_t downloadedCount, std::size_t entryCount, bool online) {
    const auto count = std::int64_t(entryCount);
    if (pinned) {
        const QString help = QStringLiteral("Cette liste est gardée hors ligne : les titres qu’on y ajoute "
                                            "sont téléchargés aussi. Cliquez pour arrêter.");
        // An empty pinned list counts as complete, since 0 >= 0. With 3 of 12 tracks here the text
        // is "3/12".
        if (downloadedCount >= count) {
            return {QStringLiteral("Téléchargée"), QStringLiteral("checkmark.circle.fill"), help, true, true};
        }
        return {QString::number(downloadedCount) + QStringLiteral("/") + QString::number(count),
                QStringLiteral("arrow.down.circle.dotted"), help, true, true};
    }
    // Offline, a list with 12 of 12 tracks here can still be pinned, one with 11 of 12 cannot.
    const bool enabled = count > 0 && (online || downloadedCount >= count);
    return {QStringLiteral("Télécharger la liste"), QStringLiteral("arrow.down.circle"), {}, enabled, false};
}

std::vector<PlaylistEntry> moved(std::vector<PlaylistEntry> entries, int from, int to) {
    const int size = int(entries.size());
    if (from < 0 || from >= size || to < 0 || to >= size || from == to) {
        return entries;
    }
    const auto first = entries.begin();
    if (from < to) {
        // Moving down shifts the rows between up by one: A B C D from 0 to 2 gives B C A D.
        std::rotate(first + from, first + from + 1, first + to + 1);
    } else {
        // Moving up shifts them down: A B C D from 3 to 1 gives A D B C.
        std::rotate(first + to, first + from, first + from + 1);
    }
    return entries;
}

std::vector<PlaylistEntry> withoutRows(const std::vector<PlaylistEntry>& entries, const QList<int>& rows) {
    // Duplicates collapse in the set, and indexes always refer to the original list, so removing
    // one row never shifts the next.
    const std::set<int> removed(rows.begin(), rows.end());
    std::vector<PlaylistEntry> kept;
    for (int row = 0; row < int(entries.size()); ++row) {
        if (!removed.contains(row)) {
            kept.push_back(entries[std::size_t(row)]);
        }
    }
    return kept;
}

std::vector<PlaylistEntry> withoutEntry(std::vector<PlaylistEntry> entries, const std::string& entryID) {
    std::erase_if(entries, [&](const PlaylistEntry& entry) { return entry.id == entryID; });
    return entries;
}

std::vector<std::string> entryIDs(const std::vector<PlaylistEntry>& entries) {
    std::vector<std::string> ids;
    ids.reserve(entries.size());
    for (const PlaylistEntry& entry : entries) {
        ids.push_back(entry.id);
    }
    return ids;
}

} // namespace lyrelle::PlaylistPageRules
