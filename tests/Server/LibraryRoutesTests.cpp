/*
 * Reads the double's library routes through a real APIClient with a stored credential, so that the
 * fixtures and the wire types are checked against each other. It pulls sync pages until the last
 * one, then fetches the user snapshot and the play history, and finally uploads a play and
 * inspects the body the server received.
 */
#include "Server/APIClient.hpp"
#include "Server/MemoryCredentialStore.hpp"
#include "Server/WireLibraryDelta.hpp"
#include "Server/WireOK.hpp"
#include "Server/WirePlay.hpp"
#include "Server/WireUserSnapshot.hpp"
#include "ServerDouble/LibraryRoutes.hpp"

#include <gtest/gtest.h>

namespace lyrelle {
namespace {

// The library routes of the server double, read through the real client: the pages a sync pass
// pulls decode, and a pull that follows "more" ends on the last page.
TEST(LibraryRoutes, ServeTheFixturePagesToTheClient) {
    test::ServerDouble server;
    test::serveLibraryFixtures(server);
    Connectivity connectivity;
    APIClient client(server.baseURL(),
                     std::make_unique<MemoryCredentialStore>(
                         Credential{server.baseURL(), "tok-1", "csrf-1",
                                    Account{"u1", "a@example.org", "A", "listener", false}, std::nullopt}),
                     connectivity);

    std::int64_t since = 0;
    std::vector<std::int64_t> revisions;
    for (;;) {
        const auto page = client.get<WireLibraryDelta>("library/sync", {{"since", std::to_string(since)}});
        revisions.push_back(page.rev);
        // A revision that does not advance also ends the loop, or a page that kept saying "more"
        // would be asked for endlessly. Here since goes from 0 to 57, and the page with revision
        // 60 is the last.
        if (!page.more || page.rev <= since) {
            EXPECT_EQ(page.counts, (WireCounts{2, 3, 3}));
            break;
        }
        since = page.rev;
    }
    EXPECT_EQ(revisions, (std::vector<std::int64_t>{57, 60}));

    EXPECT_EQ(client.get<WireUserSnapshot>("library/sync/me").playlists.size(), 2u);
    EXPECT_EQ(client.get<WirePlayPage>("library/history", {{"limit", "50"}}).total, 1250);
    const WirePlay play{"pl9", "t1", Timestamp{1709669730.125}, 31000, false, "stream"};
    client.send<WireOK>("POST", "library/history", Json{{"events", Json::array({play.toJson()})}});
    // The last request is the one examined, because the history was also fetched from this route
    // just before.
    const auto uploads = server.requestsTo("/api/v1/library/history");
    ASSERT_FALSE(uploads.empty());
    EXPECT_EQ(json::parse(uploads.back().body)["events"][0]["playedAt"], "2024-03-05T20:15:30.125Z");
}

} // namespace
} // namespace lyrelle
