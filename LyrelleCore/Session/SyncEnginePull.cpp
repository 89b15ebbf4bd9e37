#include "Library/LibraryStore.hpp"
#include "Server/APIClient.hpp"
#include "Server/WireLibraryDelta.hpp"
#include "Session/SyncEngine.hpp"

#include <charconv>
#include <string>
#include <unordered_set>
#include <vector>

namespace lyrelle {
namespace {

// The shortest plain decimal text that reads back as the same double ("1700000000.25").
std::string shortestDecimal(double value) {
    // Room for the longest double written without an exponent.
    char digits[330];
    const auto end = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed).ptr;
    return std::string(digits, end);
}

// Moves the ids out of the page's records: the page is written by then, and the sets are what a
// full pull holds on to.
template <class Record> void takeIDs(std::vector<Record>& records, std::unordered_set<std::string>& ids) {
    for (Record& record : records) {
        ids.insert(std::move(record.id));
    }
}

} // namespace

WireCounts SyncEngine::pull(bool full, SyncReport& report) {
    std::int64_t since = full ? 0 : store_.libraryRevision();
    LibraryStore::CatalogueIDs received;
    WireCounts counts;
    for (;;) {
        throwIfCancelled();
        if (api_.connectivity().forcedOffline()) {
            throw APIError::offline();
        }
        auto page = api_.get<WireLibraryDelta>("library/sync", {{"since", std::to_string(since)}},
                                               cancel_.get_token());
        // One transaction per page: a failure leaves "library.rev" at the last page written.
        store_.apply(page);
        report.tracksChanged += static_cast<std::int64_t>(page.tracks.size());
        report.removed += static_cast<std::int64_t>(page.deleted.size());
        if (full) {
            takeIDs(page.artists, received.artists);
            takeIDs(page.albums, received.albums);
            takeIDs(page.tracks, received.tracks);
        }
        counts = page.counts;
        // A page that says "more" without moving the revision would be asked for again forever.
        if (!page.more || page.rev <= since) {
            break;
        }
        since = page.rev;
    }
    if (full) {
        store_.prune(received);
        store_.setValue(lastFullKey, shortestDecimal(clock_.now().secondsSince1970));
        report.full = true;
    }
    return counts;
}

bool SyncEngine::countsDiffer(const WireCounts& server) {
    const WireCounts local = store_.counts();
    if (server.tracks != local.tracks) {
        return true;
    }
    // The kept tracks hold their albums and artists, which the server no longer counts.
    if (store_.removedTrackCount() > 0) {
        return false;
    }
    return server.artists != local.artists || server.albums != local.albums;
}

std::map<std::string, WirePlaylist> SyncEngine::fetchServerPlaylists() {
    auto snapshot = api_.get<WireUserSnapshot>("library/sync/me", {}, cancel_.get_token());
    std::map<std::string, WirePlaylist> playlists;
    for (WirePlaylist& playlist : snapshot.playlists) {
        auto id = playlist.id;
        playlists.emplace(std::move(id), std::move(playlist));
    }
    return playlists;
}

} // namespace lyrelle
