/*
 * Settles the playlist conflicts that the push meets, and queues a French notice about each
 * through the store. The push methods decide that a conflict exists and which outcome applies; the
 * code here carries it out. A normal return lets pushPendingOps remove the operation as sent,
 * while an exception leaves it to the failure handling there.
 */
#include "Base/Characters.hpp"
#include "Library/LibraryStore.hpp"
#include "Session/SyncEngine.hpp"

#include <string>

namespace lyrelle {
namespace {

constexpr std::string_view copySuffix = " (copie de cet ordinateur)";

// How every notice names a playlist: its name as it stands, between French quotes.
std::string theList(std::string_view name) {
    return "La liste « " + std::string(name) + " »";
}

} // namespace

std::string SyncEngine::conflictCopyName(std::string_view name) {
    return firstCharacters(std::string(name) + std::string(copySuffix), copyNameLength);
}

// Changes no playlist: the refused rename ends here, since its operation is then removed from the
// queue.
void SyncEngine::keepServerName(std::string_view name, SyncReport& report) {
    store_.addNotice(theList(name) + " a été modifiée sur un autre appareil : son nom n’a pas été remplacé.");
    ++report.conflicts;
}

void SyncEngine::keepDeletedPlaylist(const std::string& playlistID, std::string_view name,
                                     SyncReport& report) {
    store_.restorePlaylist(playlistID);
    store_.addNotice(
        theList(name) +
        " a été modifiée sur un autre appareil depuis sa suppression ici : elle a été conservée.");
    ++report.conflicts;
}

// Takes no report, so unlike the other outcomes this one leaves the conflict count as it was.
void SyncEngine::dropPlaylistDeletedElsewhere(const std::string& playlistID, std::string_view name) {
    store_.forgetPlaylist(playlistID);
    store_.addNotice(theList(name) +
                     " a été supprimée sur un autre appareil ; vos modifications hors ligne n’ont pas été "
                     "appliquées.");
}

void SyncEngine::createConflictCopy(std::string_view name, std::span<const std::string> trackIDs,
                                    SyncReport& report) {
    ++report.conflicts;
    const std::string copy = conflictCopyName(name);
    // Sent before the notice, so a request that throws never announces a copy. The returned id and
    // stamp are dropped: the local playlist is not tied to the copy.
    createServerPlaylist(copy, trackIDs);
    store_.addNotice(
        theList(name) +
        " a été modifiée ici et sur un autre appareil. Les deux versions ont été conservées : la "
        "vôtre s’appelle « " +
        copy + " ».");
}

} // namespace lyrelle
