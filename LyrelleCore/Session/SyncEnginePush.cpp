#include "Library/LibraryStore.hpp"
#include "Server/APIClient.hpp"
#include "Server/TransportError.hpp"
#include "Server/WireOK.hpp"
#include "Server/WirePlaylistWrite.hpp"
#include "Session/SyncEngine.hpp"

#include <algorithm>
#include <deque>
#include <map>

namespace lyrelle {
namespace {

constexpr std::string_view abandonedNotice =
    "Une modification faite hors ligne n’a pas pu être envoyée au serveur et a été abandonnée.";

std::string payloadText(const PendingOp& op, const std::string& key) {
    const auto found = op.payload.find(key);
    return found == op.payload.end() ? std::string() : found->second;
}

std::string playlistPath(std::string_view playlistID) {
    return "library/playlists/" + APIClient::segment(playlistID);
}

Json idList(std::span<const std::string> ids) {
    return Json(std::vector<std::string>(ids.begin(), ids.end()));
}

// Errors that say nothing against the operation: the server is out of reach, the session is over,
// or the user signed out or quit. Cancelling is no fault of the operation either, and counting it
// would let a few interrupted passes abandon an edit.
bool stopsThePush(const std::exception& error) {
    return APIClient::isOffline(error) || APIClient::isUnauthenticated(error) ||
           dynamic_cast<const CancelledError*>(&error);
}

// A local stamp that is not the server's says the playlist changed elsewhere since this device last
// saw it; a playlist without one is never in conflict.
bool changedElsewhere(const LibraryStore::LocalPlaylist& local, const WirePlaylist& server) {
    return local.baseUpdatedAt && *local.baseUpdatedAt != iso(server.updatedAt);
}

// The tracks of `wanted` that the entries lack, each occurrence counted: a track wanted twice and
// present once is missing once.
std::vector<std::string> missingTracks(const std::vector<WirePlaylistEntry>& entries,
                                       const std::vector<std::string>& wanted) {
    std::map<std::string, std::size_t> present;
    for (const WirePlaylistEntry& entry : entries) {
        ++present[entry.trackId];
    }
    std::vector<std::string> missing;
    for (const std::string& trackID : wanted) {
        const auto found = present.find(trackID);
        if (found != present.end() && found->second > 0) {
            --found->second;
        } else {
            missing.push_back(trackID);
        }
    }
    return missing;
}

// The entries that stand for `wanted`, in its order: each track takes its earliest unused entry;
// a track without one gets none.
Json entryOrder(std::vector<WirePlaylistEntry> entries, const std::vector<std::string>& wanted) {
    std::ranges::stable_sort(entries, {}, &WirePlaylistEntry::position);
    std::map<std::string, std::deque<std::string>> byTrack;
    for (WirePlaylistEntry& entry : entries) {
        byTrack[entry.trackId].push_back(std::move(entry.entryId));
    }
    Json ids = Json::array();
    for (const std::string& trackID : wanted) {
        const auto found = byTrack.find(trackID);
        if (found != byTrack.end() && !found->second.empty()) {
            ids.push_back(std::move(found->second.front()));
            found->second.pop_front();
        }
    }
    return ids;
}

} // namespace

void SyncEngine::pushPendingOps(SyncReport& report) {
    playlistSnapshot_.reset();
    for (const PendingOp& op : store_.pendingOps()) {
        throwIfCancelled();
        try {
            push(op, report);
        } catch (const std::exception& error) {
            throwIfCancelled();
            if (stopsThePush(error)) {
                throw;
            }
            if (op.attempts >= recordedFailureLimit) {
                store_.removeOp(op.id);
                store_.addNotice(abandonedNotice);
            } else {
                store_.failOp(op.id, error.what());
            }
            continue;
        }
        store_.removeOp(op.id);
        ++report.operationsSent;
    }
}

void SyncEngine::push(const PendingOp& op, SyncReport& report) {
    const std::string playlistID = payloadText(op, "playlistID");
    switch (op.kind) {
    case PendingOp::Kind::favorite:
        return pushFavorite(op);
    case PendingOp::Kind::playlistCreate:
        return pushCreation(op, playlistID);
    case PendingOp::Kind::playlistRename:
        return pushRename(op, playlistID, report);
    case PendingOp::Kind::playlistDelete:
        return pushDeletion(playlistID, report);
    case PendingOp::Kind::playlistAdd:
        return pushAddition(op, playlistID);
    case PendingOp::Kind::playlistSet:
        return pushOrder(op, playlistID, report);
    }
}

void SyncEngine::pushFavorite(const PendingOp& op) {
    const auto kind = op.payload.find("kind");
    const std::string path = "library/favorites/" +
                             APIClient::segment(kind == op.payload.end() ? "track" : kind->second) + "/" +
                             APIClient::segment(payloadText(op, "id"));
    try {
        api_.send<WireOK>(payloadText(op, "on") == "1" ? "PUT" : "DELETE", path, std::nullopt, {}, true,
                          cancel_.get_token());
    } catch (const APIError& error) {
        // Already as wanted on the server.
        if (!error.isNotFound()) {
            throw;
        }
    }
}

void SyncEngine::pushCreation(const PendingOp& op, const std::string& playlistID) {
    const auto local = store_.localPlaylist(playlistID);
    if (!local) {
        return;
    }
    // An earlier pass sent this creation: should it have ended (a crash, a kill) before it took the
    // answer in, the server holds the playlist already.
    const auto sent = op.payload.find(std::string(LibraryStore::sentOpKey));
    if (const auto sentAt = sent == op.payload.end() ? std::nullopt : parseISO(sent->second)) {
        if (const auto made = earlierCreation(local->name, local->trackIDs, *sentAt)) {
            std::optional<Timestamp> stamp = made->updatedAt;
            const auto rest = std::span(local->trackIDs).subspan(made->entries.size());
            if (const auto later = appendTracks(made->id, rest)) {
                stamp = later;
            }
            store_.adoptPlaylistID(*local, made->id, stamp);
            playlistSnapshot_.reset();
            return;
        }
    }
    store_.markOpSent(op.id, clock_.now());
    const auto [serverID, stamp] = createServerPlaylist(local->name, local->trackIDs);
    store_.adoptPlaylistID(*local, serverID, stamp);
    playlistSnapshot_.reset();
}

std::optional<WirePlaylist>
SyncEngine::earlierCreation(std::string_view name, std::span<const std::string> trackIDs, Timestamp sentAt) {
    // The server takes no id of ours with a creation, so what it made is told by what it holds: a
    // playlist of that name, created since the request went out (give or take the two clocks'
    // difference), that this device has never seen, whose tracks begin as the request's did and go
    // on as the local playlist does (the requests for the rest may have gone out too).
    constexpr double clockSkewSeconds = 600;
    if (!playlistSnapshot_) {
        playlistSnapshot_ = fetchServerPlaylists();
    }
    const std::size_t firstRequest = std::min(trackIDs.size(), idsPerRequest);
    const WirePlaylist* found = nullptr;
    for (const auto& [id, server] : *playlistSnapshot_) {
        if (server.name != name ||
            server.createdAt.secondsSince1970 < sentAt.secondsSince1970 - clockSkewSeconds ||
            server.entries.size() < firstRequest || server.entries.size() > trackIDs.size() ||
            (found && found->createdAt.secondsSince1970 <= server.createdAt.secondsSince1970)) {
            continue;
        }
        std::vector<WirePlaylistEntry> entries = server.entries;
        std::ranges::stable_sort(entries, {}, &WirePlaylistEntry::position);
        if (!std::ranges::equal(entries, trackIDs.first(entries.size()), {}, &WirePlaylistEntry::trackId) ||
            store_.localPlaylist(id)) {
            continue;
        }
        found = &server;
    }
    return found ? std::optional<WirePlaylist>(*found) : std::nullopt;
}

void SyncEngine::pushRename(const PendingOp& op, const std::string& playlistID, SyncReport& report) {
    const auto local = store_.localPlaylist(playlistID);
    if (!local) {
        return;
    }
    const auto name = op.payload.find("name");
    Json body{{"name", name == op.payload.end() ? local->name : name->second}};
    if (local->baseUpdatedAt) {
        body["baseUpdatedAt"] = *local->baseUpdatedAt;
    }
    try {
        const auto answer =
            api_.send<WireUpdated>("PATCH", playlistPath(playlistID), body, {}, true, cancel_.get_token());
        store_.setPlaylistBase(playlistID, answer.updatedAt);
        playlistSnapshot_.reset();
    } catch (const APIError& error) {
        if (error.isConflict()) {
            keepServerName(local->name, report);
        } else if (error.isNotFound()) {
            store_.forgetPlaylist(playlistID);
        } else {
            throw;
        }
    }
}

void SyncEngine::pushDeletion(const std::string& playlistID, SyncReport& report) {
    const auto local = store_.localPlaylist(playlistID);
    if (!local) {
        return;
    }
    const WirePlaylist* server = serverPlaylist(playlistID);
    if (!server) {
        store_.forgetPlaylist(playlistID);
        return;
    }
    if (changedElsewhere(*local, *server)) {
        keepDeletedPlaylist(playlistID, local->name, report);
        return;
    }
    try {
        api_.send<WireOK>("DELETE", playlistPath(playlistID), std::nullopt, {}, true, cancel_.get_token());
    } catch (const APIError& error) {
        if (!error.isNotFound()) {
            throw;
        }
    }
    store_.forgetPlaylist(playlistID);
    playlistSnapshot_.reset();
}

void SyncEngine::pushAddition(const PendingOp& op, const std::string& playlistID) {
    if (!serverPlaylist(playlistID)) {
        store_.forgetPlaylist(playlistID);
        return;
    }
    try {
        const auto answer =
            api_.send<WireUpdated>("POST", playlistPath(playlistID) + "/tracks",
                                   Json{{"trackIds", idList(op.list)}}, {}, true, cancel_.get_token());
        store_.setPlaylistBase(playlistID, answer.updatedAt);
        playlistSnapshot_.reset();
    } catch (const APIError& error) {
        // Gone meanwhile: the next user snapshot settles the local playlist.
        if (!error.isNotFound()) {
            throw;
        }
    }
}

void SyncEngine::pushOrder(const PendingOp& op, const std::string& playlistID, SyncReport& report) {
    const auto local = store_.localPlaylist(playlistID);
    if (!local) {
        return;
    }
    const WirePlaylist* server = serverPlaylist(playlistID);
    if (!server) {
        dropPlaylistDeletedElsewhere(playlistID, local->name);
        return;
    }
    if (changedElsewhere(*local, *server)) {
        createConflictCopy(local->name, op.list, report);
        playlistSnapshot_.reset();
        return;
    }

    // Copied: the held playlists go once the server changes.
    std::vector<WirePlaylistEntry> entries = server->entries;
    Timestamp stamp = server->updatedAt;
    // Tracks added here reach the server through the order when it lacks them.
    if (const auto missing = missingTracks(entries, op.list); !missing.empty()) {
        playlistSnapshot_.reset();
        if (const auto added = appendTracks(playlistID, missing)) {
            stamp = *added;
        }
        auto fresh = fetchServerPlaylists();
        if (const auto again = fresh.find(playlistID); again != fresh.end()) {
            entries = std::move(again->second.entries);
        }
    }

    try {
        const auto answer = api_.send<WireUpdated>(
            "PUT", playlistPath(playlistID) + "/order",
            Json{{"entryIds", entryOrder(std::move(entries), op.list)}, {"baseUpdatedAt", iso(stamp)}}, {},
            true, cancel_.get_token());
        store_.setPlaylistBase(playlistID, answer.updatedAt);
    } catch (const APIError& error) {
        if (!error.isConflict()) {
            throw;
        }
        createConflictCopy(local->name, op.list, report);
    }
    playlistSnapshot_.reset();
}

const WirePlaylist* SyncEngine::serverPlaylist(const std::string& playlistID) {
    if (!playlistSnapshot_) {
        playlistSnapshot_ = fetchServerPlaylists();
    }
    const auto found = playlistSnapshot_->find(playlistID);
    return found == playlistSnapshot_->end() ? nullptr : &found->second;
}

std::pair<std::string, std::optional<Timestamp>>
SyncEngine::createServerPlaylist(std::string_view name, std::span<const std::string> trackIDs) {
    const auto first = trackIDs.first(std::min(trackIDs.size(), idsPerRequest));
    const auto created = api_.send<WireCreated>(
        "POST", "library/playlists", Json{{"name", std::string(name)}, {"trackIds", idList(first)}}, {}, true,
        cancel_.get_token());
    std::optional<Timestamp> stamp = created.updatedAt;
    if (const auto later = appendTracks(created.id, trackIDs.subspan(first.size()))) {
        stamp = later;
    }
    return {created.id, stamp};
}

std::optional<Timestamp> SyncEngine::appendTracks(std::string_view playlistID,
                                                  std::span<const std::string> trackIDs) {
    std::optional<Timestamp> stamp;
    for (std::size_t start = 0; start < trackIDs.size(); start += idsPerRequest) {
        const auto chunk = trackIDs.subspan(start, std::min(idsPerRequest, trackIDs.size() - start));
        const auto answer =
            api_.send<WireUpdated>("POST", playlistPath(playlistID) + "/tracks",
                                   Json{{"trackIds", idList(chunk)}}, {}, true, cancel_.get_token());
        if (answer.updatedAt) {
            stamp = answer.updatedAt;
        }
    }
    return stamp;
}

} // namespace lyrelle
