#pragma once

#include "Base/Clock.hpp"
#include "Library/LibraryStore.hpp"
#include "Server/APIClient.hpp"
#include "Server/Connectivity.hpp"
#include "ServerDouble/ServerDouble.hpp"
#include "ServerDouble/SyncRoutes.hpp"
#include "Session/SyncEngine.hpp"
#include "Session/SyncReport.hpp"
#include "Support/SignedInStore.hpp"
#include "Support/TableRows.hpp"
#include "Support/TempDir.hpp"

#include <memory>
#include <nlohmann/json.hpp>
#include <ostream>
#include <stop_token>
#include <string>

namespace lyrelle {

inline void PrintTo(const SyncReport& report, std::ostream* out) {
    *out << "{full " << report.full << ", tracksChanged " << report.tracksChanged << ", removed "
         << report.removed << ", operationsSent " << report.operationsSent << ", operationsWaiting "
         << report.operationsWaiting << ", conflicts " << report.conflicts << ", playsSent "
         << report.playsSent << ", downloadsQueued " << report.downloadsQueued << "}";
}

namespace test {

// An engine over a fresh store, signed in to the server double, whose catalogue holds 2 artists,
// 3 albums (al0 with t0-t2, al1 with t3-t4, al2 with t5-t6) and 7 tracks in pages of 3 tracks: the
// full pull asks "since" 0, 5 and 11 and ends at revision 12. No download manager and no artwork
// store unless a test makes its own engine.
struct SyncWorld {
    static constexpr Timestamp start{1'700'000'000};

    SyncWorld() {
        routes.setPageSize(3);
        routes.addCatalogue(2, 3, 7);
    }

    SyncReport syncNow(bool full = false) { return engine->sync(full).get(); }

    // The requests for the user's data (snapshots, favourites, playlists) in order, each as
    // "METHOD path body" with the path under the API root; a body of "{}" or none is left out, and a
    // list of more than 10 ids reads "<n> ids".
    Rows userDataRequests() const {
        constexpr std::string_view root = "/api/v1/";
        Rows requests;
        for (const auto& request : server.requests()) {
            if (!request.path.starts_with(SyncRoutes::snapshotPath) &&
                !request.path.starts_with(SyncRoutes::favoritesPath) &&
                !request.path.starts_with(SyncRoutes::playlistsPath)) {
                continue;
            }
            std::string line = request.method + " " + request.path.substr(root.size());
            auto body = nlohmann::json::parse(request.body, nullptr, false);
            if (body.is_object() && !body.empty()) {
                for (auto& [key, value] : body.items()) {
                    if (value.is_array() && value.size() > 10) {
                        value = std::to_string(value.size()) + " ids";
                    }
                }
                line += " " + body.dump();
            } else if (!request.body.empty() && request.body != "{}") {
                line += " " + request.body;
            }
            requests.push_back(std::move(line));
        }
        return requests;
    }

    // "kind attempts payload" for each queued operation.
    Rows ops() {
        return tableRows(store, "SELECT kind || ' ' || attempts || ' ' || payload FROM ops ORDER BY id");
    }

    ServerDouble server;
    SyncRoutes routes{server};
    Connectivity connectivity;
    APIClient client{server.baseURL(), signedInStore(server.baseURL()), connectivity};
    TempDir temp;
    FakeClock clock{start};
    LibraryStore store{temp / "library.sqlite", clock};
    std::stop_source session;
    // Last, so that it goes first: its threads use everything above.
    std::unique_ptr<SyncEngine> engine = std::make_unique<SyncEngine>(
        store, client, nullptr, std::weak_ptr<ArtworkStore>(), session.get_token(), clock);
};

} // namespace test
} // namespace lyrelle
