#pragma once

#include "Base/Timestamp.hpp"
#include "Server/Account.hpp"
#include "Library/LibraryStats.hpp"

#include <QString>
#include <QTimeZone>
#include <optional>

// What the home page shows: its greeting, its summary line and which of its contents applies. Pure.
namespace lyrelle::HomeRules {

// "Bonne nuit" before 5 h, "Bonjour" before 12 h, "Bon après-midi" before 18 h, else "Bonsoir".
QString salutation(int hour);
// The first word of the display name split at spaces; empty without an account or a word.
QString firstName(const std::optional<Account>& account);
// The salutation for the hour of `now` in `zone`, then ", " and the first name when there is one.
QString greeting(Timestamp now, const QTimeZone& zone, const std::optional<Account>& account);

// "A albums · T titres · R artistes", then " · N sur cet ordinateur (size)" with a downloaded track.
QString summary(const LibraryStats& stats);

enum class Content {
    library,     // the greeting and the sections
    firstSync,   // the first synchronisation's spinner
    empty,       // online, nothing imported on the server
    neverSynced, // offline, nothing here yet
};
// Before the first load has ended, and whenever the library has tracks, the sections show. An
// empty library shows the spinner while a sync runs or online before one has completed, else the
// online or offline empty state (offline, an earlier sync is not consulted).
Content content(bool loaded, std::int64_t tracks, bool syncing, bool online, bool hasLastSync);

// The recent albums' section: "Sur cet ordinateur" while the toggle is on or offline, else "Ajouts récents".
QString recentAlbumsTitle(bool downloadedOnly, bool online);
// The downloaded albums' own section only online with the toggle off: otherwise the recent albums
// are the downloaded ones already.
bool showsDownloadedShelf(bool hasAlbums, bool downloadedOnly, bool online);

// The empty state's message; an administrator is pointed at the administration.
QString emptyMessage(bool admin);
// A playlist card's count: the number and " titres", plural whatever the number.
QString playlistCount(std::int64_t tracks);

} // namespace lyrelle::HomeRules
