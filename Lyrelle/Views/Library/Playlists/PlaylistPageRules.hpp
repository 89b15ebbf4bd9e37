#pragma once

#include "Library/Playlist.hpp"

#include <QList>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

// What the page of one playlist shows of it and how its edits change the entries. Pure functions.
namespace lyrelle::PlaylistPageRules {

// "N titres · " and the total duration, then " · pas encore envoyée au cluster" while the server
// does not know the playlist. "titres" follows every count, 1 included.
QString infoLine(std::size_t entryCount, std::int64_t totalDurationMs, bool pendingCreation);
std::int64_t totalDurationMs(const std::vector<PlaylistEntry>& entries);

// The offline button of the header: pinned, it stops keeping the playlist offline; else it keeps
// it, which offline only makes sense once every track is here.
struct OfflineButton {
    QString text;
    QString symbol;
    QString help;
    bool enabled = true;
    bool unpins = false;

    bool operator==(const OfflineButton&) const = default;
};
OfflineButton offlineButton(bool pinned, std::int64_t downloadedCount, std::size_t entryCount, bool online);

// The entry at `from` moved to index `to` of the result; out-of-range indexes change nothing.
std::vector<PlaylistEntry> moved(std::vector<PlaylistEntry> entries, int from, int to);
// Without the entries at `rows`; rows out of range are ignored.
std::vector<PlaylistEntry> withoutRows(const std::vector<PlaylistEntry>& entries, const QList<int>& rows);
// Without every entry whose id is `entryID`.
std::vector<PlaylistEntry> withoutEntry(std::vector<PlaylistEntry> entries, const std::string& entryID);
std::vector<std::string> entryIDs(const std::vector<PlaylistEntry>& entries);

} // namespace lyrelle::PlaylistPageRules
