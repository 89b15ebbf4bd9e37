/*
 * Runs passes of the sync engine against the server double and checks the report, the requests
 * sent and the rows left in the store. A pass pulls the catalogue in pages, exchanges favourites,
 * playlists and plays, queues pinned downloads and starts fetching artwork. The double begins with
 * seven tracks, three albums and two artists at revision 12, which a full pull reads in three
 * pages. Time comes from the world's clock, so stored times can be compared exactly. Tests that
 * need a pass to be under way hold a route, wait until the request has arrived, act, and then
 * release it.
 */
#include "Library/LibraryStore.hpp"
#include "Library/SQLiteError.hpp"
#include "Server/APIClient.hpp"
#include "Server/TransportError.hpp"
#include "ServerDouble/ArtRoute.hpp"
#include "ServerDouble/SyncRoutes.hpp"
#include "Session/SyncEngine.hpp"
#include "Session/SyncWorld.hpp"
#include "Storage/ArtworkStore.hpp"
#include "Storage/DownloadManager.hpp"
#include "Storage/StorageManager.hpp"
#include "Support/CatalogueBuilder.hpp"
#include "Support/ErrorThrownBy.hpp"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

namespace lyrelle {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::Rows;
using test::SyncRoutes;
using test::tableRows;

// 1700000000 in seconds, the value the tests expect in "library.lastFull" after a full pull.
constexpr Timestamp now = test::SyncWorld::start;

class SyncEngineTest : public ::testing::Test, protected test::SyncWorld {
protected:
    // The "since" queries of the pages asked for, in order.
    std::vector<std::string> pageQueries() const {
        std::vector<std::string> queries;
        for (const auto& request : server.requestsTo(std::string(SyncRoutes::syncPath))) {
            queries.push_back(request.query);
        }
        return queries;
    }

    // The method matters for the history path, which gets both the upload (POST) and the read
    // (GET) of plays. The comparison adds 1 or 0 to the count.
    std::size_t requestsTo(std::string_view path, const std::string& method = "GET") const {
        std::size_t count = 0;
        for (const auto& request : server.requestsTo(std::string(path))) {
            count += request.method == method;
        }
        return count;
    }

    // One text per track, with 1 after the bar for a track the server no longer has: "t-kept|1".
    Rows trackRows() {
        return tableRows(store, "SELECT id || '|' || removed_remote FROM tracks ORDER BY id");
    }

    // Unsent plays "p000"… a second apart from `now`, recorded newest first.
    void addPlays(int count) {
        // Recording the newest first means that an upload in order of age can only come from
        // sorting by `playedAt`, not from the order of insertion. The id drops the leading 1 of
        // 1000 + i, so 7 gives "1007" and then "p007"; this keeps three digits for counts up to
        // 1000.
        for (int i = count - 1; i >= 0; --i) {
            store.addPlay(PlayRecord{.id = "p" + std::to_string(1000 + i).substr(1),
                                     .trackID = "t" + std::to_string(i % 7),
                                     .playedAt = Timestamp{now.secondsSince1970 + i},
                                     .listenedMs = 1000 + i,
                                     .completed = i % 2 == 0,
                                     .source = i % 3 == 0 ? "local" : "stream"});
        }
    }
};

TEST_F(SyncEngineTest, AFirstPassPullsEverythingAndRemovesWhatTheServerLacks) {
    // Nothing here is known to the server. "t-old" has no copy and "ar-gone" has no tracks, so
    // both must go; only "t-kept" has a finished download, which also protects "al-old" and
    // "ar-old".
    store.transaction([](SQLiteConnection& db) {
        test::CatalogueWriter writer(db);
        writer.add(test::ArtistRow{"ar-old", "Ancien"});
        writer.add(test::ArtistRow{"ar-gone", "Parti"});
        writer.add(test::AlbumRow{.id = "al-old", .title = "Gardé", .artistID = "ar-old"});
        writer.add(
            test::TrackRow{.id = "t-old", .title = "Sans copie", .artistID = "ar-old", .albumID = "al-old"});
        writer.add(
            test::TrackRow{.id = "t-kept", .title = "Copié", .artistID = "ar-old", .albumID = "al-old"});
        writer.add(test::DownloadRow{"t-kept", "done", "A/B/01.flac"});
    });

    const SyncReport report = syncNow();

    EXPECT_EQ(report, (SyncReport{.full = true, .tracksChanged = 7}));
    // Each page starts from the revision the one before it reached: 0, then 5, then 11, ending at
    // 12.
    EXPECT_EQ(pageQueries(), (std::vector<std::string>{"since=0", "since=5", "since=11"}));
    // The downloaded track stays, flagged, and keeps its album and artist; the rest goes.
    EXPECT_EQ(trackRows(), (Rows{"t-kept|1", "t0|0", "t1|0", "t2|0", "t3|0", "t4|0", "t5|0", "t6|0"}));
    EXPECT_EQ(tableRows(store, "SELECT id FROM albums ORDER BY id"), (Rows{"al-old", "al0", "al1", "al2"}));
    EXPECT_EQ(tableRows(store, "SELECT id FROM artists ORDER BY id"), (Rows{"ar-old", "ar0", "ar1"}));
    EXPECT_EQ(store.value("library.rev"), "12");
    EXPECT_EQ(store.value("library.lastFull"), "1700000000");
    EXPECT_EQ(engine->lastSync(), now);
    EXPECT_FALSE(engine->isSyncing());
}

TEST_F(SyncEngineTest, TheLastFullPullsAgeTheRevisionAndTheCallerDecideAFullPull) {
    // This pass leaves the store at revision 12 with a fresh full pull, so without the changes
    // made by a case the next pull would be incremental.
    syncNow();
    struct Case {
        const char* name;
        std::optional<std::string> lastFull;
        std::string revision;
        bool asked;
        std::string firstQuery;
    };
    // The clock stands at 1700000000, and a day is 86400 seconds, so 1699913600 is exactly a day
    // old and still allows an incremental pull, while half a second more brings a full one. Text
    // that is not a finite number counts like no full pull at all.
    const Case cases[] = {
        {"never pulled in full", std::nullopt, "12", false, "since=0"},
        {"exactly a day ago", "1699913600", "12", false, "since=12"},
        {"a day and half a second ago", "1699913599.5", "12", false, "since=0"},
        {"not a number", "hier", "12", false, "since=0"},
        {"not a finite number", "inf", "12", false, "since=0"},
        {"revision 0", "1700000000", "0", false, "since=0"},
        {"asked for", "1700000000", "12", true, "since=0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both values are set again for each case, because the pass of the case before has
        // rewritten them.
        store.setValue("library.lastFull", c.lastFull);
        store.setValue("library.rev", c.revision);
        server.clearRequests();

        const SyncReport report = syncNow(c.asked);

        ASSERT_FALSE(pageQueries().empty());
        EXPECT_EQ(pageQueries().front(), c.firstQuery);
        // A pull that starts from 0 must also be reported as full, whatever the reason for it.
        EXPECT_EQ(report.full, c.firstQuery == "since=0");
    }
}

TEST_F(SyncEngineTest, CountsThatDisagreeAfterAnIncrementalPullBringOneFullPull) {
    syncNow();
    // The new track moves the server to revision 13, so the incremental pull has something to
    // bring before the counts are compared.
    routes.putTrack("t7", "Nouveau", "al0", "ar0");
    // Still wrong after the full pull: it is not checked again.
    routes.reportCounts(SyncRoutes::Counts{.artists = 2, .albums = 3, .tracks = 99});
    server.clearRequests();
    // Moving the clock makes the new full pull visible in the stored time, which would otherwise
    // still read 1700000000.
    clock.advance(0.25s);

    const SyncReport report = syncNow();

    EXPECT_EQ(pageQueries(), (std::vector<std::string>{"since=12", "since=0", "since=5", "since=11"}));
    // The new track is counted twice: once in the incremental pull and once among the 8 tracks of
    // the full one, 9 in all.
    EXPECT_EQ(report, (SyncReport{.full = true, .tracksChanged = 1 + 8}));
    EXPECT_EQ(store.value("library.rev"), "13");
    EXPECT_EQ(store.value("library.lastFull"), "1700000000.25");
}

TEST_F(SyncEngineTest, CountsDifferComparesOnlyTracksWhileRemovedTracksAreKept) {
    store.transaction([](SQLiteConnection& db) {
        test::CatalogueWriter writer(db);
        writer.add(test::ArtistRow{"ar0", "Un"});
        writer.add(test::ArtistRow{"ar1", "Deux"});
        writer.add(test::AlbumRow{.id = "al0", .title = "A", .artistID = "ar0"});
        writer.add(test::AlbumRow{.id = "al1", .title = "B", .artistID = "ar1"});
        for (int i = 0; i < 10; ++i) {
            writer.add(test::TrackRow{.id = "t" + std::to_string(i), .artistID = "ar0", .albumID = "al0"});
        }
    });
    // Server counts, and whether they differ from the store's.
    using Cases = std::vector<std::pair<WireCounts, bool>>;
    const auto expect = [&](const Cases& cases) {
        // `server` here is the server's counts and hides the server double of the same name.
        for (const auto& [server, differ] : cases) {
            EXPECT_EQ(engine->countsDiffer(server), differ)
                << server.artists << "/" << server.albums << "/" << server.tracks;
        }
    };
    // Against 2 artists, 2 albums and 10 tracks, each of the last three rows is off in one count
    // only, so every count is shown to matter on its own.
    expect({
        {{.artists = 2, .albums = 2, .tracks = 10}, false},
        {{.artists = 2, .albums = 2, .tracks = 9}, true},
        {{.artists = 2, .albums = 3, .tracks = 10}, true},
        {{.artists = 1, .albums = 2, .tracks = 10}, true},
    });

    // The store now has 13 tracks, but the three flagged ones do not count, so 10 still agrees.
    store.transaction([](SQLiteConnection& db) {
        test::CatalogueWriter writer(db);
        for (int i = 0; i < 3; ++i) {
            writer.add(test::TrackRow{.id = "kept" + std::to_string(i),
                                      .artistID = "ar1",
                                      .albumID = "al1",
                                      .removedRemote = true});
        }
    });
    // A kept track also keeps its album and artist, which the server may no longer have. Their
    // counts can then differ for good, and comparing them would bring a full pull after every
    // incremental one; hence 1 artist and 1 album are accepted here.
    expect({
        {{.artists = 2, .albums = 2, .tracks = 10}, false},
        {{.artists = 1, .albums = 1, .tracks = 10}, false},
        {{.artists = 2, .albums = 2, .tracks = 11}, true},
    });
}

TEST_F(SyncEngineTest, TombstonesAreCountedAndApplied) {
    syncNow();
    routes.remove("track", "t5");
    routes.remove("track", "t6");
    routes.remove("album", "al2");
    server.clearRequests();

    const SyncReport report = syncNow();

    EXPECT_EQ(pageQueries(), (std::vector<std::string>{"since=12"}));
    // The counts agree afterwards: no full pull follows.
    EXPECT_EQ(report, (SyncReport{.removed = 3}));
    EXPECT_EQ(trackRows(), (Rows{"t0|0", "t1|0", "t2|0", "t3|0", "t4|0"}));
    EXPECT_EQ(tableRows(store, "SELECT id FROM albums ORDER BY id"), (Rows{"al0", "al1"}));
}

TEST_F(SyncEngineTest, APageThatSaysMoreWithoutMovingOnEndsThePull) {
    syncNow();
    // The page claims that more follows but stays at revision 12. Asking again would send the same
    // "since=12" without end, so the pull has to stop after one page.
    routes.stallRevision(true);
    server.clearRequests();

    const SyncReport report = syncNow();

    EXPECT_EQ(pageQueries(), (std::vector<std::string>{"since=12"}));
    EXPECT_FALSE(report.full);
    EXPECT_EQ(store.value("library.rev"), "12");
}

TEST_F(SyncEngineTest, AFailingPageKeepsWhatThePagesBeforeItWrote) {
    // The second page is the one asked for with "since=5", so the first has already been written
    // when the failure comes.
    routes.failPage(2, 500);

    const auto refused = test::errorThrownBy<APIError>([&] { syncNow(); }, APIError::offline());

    EXPECT_EQ(refused, APIError::http(500, "failure", "Échec voulu par le test"));
    // The revision is stored along with its page, so it names the last page that was written.
    EXPECT_EQ(store.value("library.rev"), "5");
    EXPECT_EQ(trackRows(), (Rows{"t0|0", "t1|0", "t2|0"}));
    // Without this value the next pass pulls in full again, so an interrupted first pull is not
    // taken for a complete one.
    EXPECT_EQ(store.value("library.lastFull"), std::nullopt);
    // The pass ended there.
    EXPECT_EQ(server.requestCount(), 2u);

    // A page the store refuses is rolled back whole.
    test::execute(store, "CREATE TRIGGER refuse BEFORE INSERT ON tracks WHEN NEW.id = 't4' BEGIN SELECT "
                         "RAISE(ABORT, 'refused'); END");
    // The refused track is past the first page, so that page goes in again and the next one fails.
    // Revision 5 and the same three tracks show that neither rows nor revision of the refused page
    // remain.
    EXPECT_THROW(syncNow(), SQLiteError);
    EXPECT_EQ(store.value("library.rev"), "5");
    EXPECT_EQ(trackRows(), (Rows{"t0|0", "t1|0", "t2|0"}));
}

TEST_F(SyncEngineTest, LastErrorKeepsFailuresButNotTheServerBeingOutOfReach) {
    routes.failPage(1, 500);
    EXPECT_THROW(syncNow(), APIError);
    EXPECT_EQ(engine->lastError(), "http 500 failure: Échec voulu par le test");

    // A 503 counts as the server being out of reach. It is not recorded, and it also clears the
    // error of the pass before.
    routes.failPage(1, 503);
    EXPECT_THROW(syncNow(), APIError);
    EXPECT_EQ(engine->lastError(), std::nullopt);

    // The error is set once more so that the successful pass below has something to clear.
    routes.failPage(1, 500);
    EXPECT_THROW(syncNow(), APIError);
    EXPECT_EQ(engine->lastError(), "http 500 failure: Échec voulu par le test");
    // None of the passes so far got to its end, so there is still no time of a last sync.
    EXPECT_EQ(engine->lastSync(), std::nullopt);

    syncNow();
    EXPECT_EQ(engine->lastError(), std::nullopt);
    EXPECT_EQ(engine->lastSync(), now);
}

TEST_F(SyncEngineTest, ForcedOfflineSendsNoRequestAtAll) {
    // The failure is known before anything is sent, and like the 503 above it is not kept as an
    // error.
    connectivity.setForcedOffline(true);

    EXPECT_EQ(test::errorThrownBy<APIError>([&] { syncNow(); }, APIError::invalidResponse()),
              APIError::offline());

    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_EQ(engine->lastError(), std::nullopt);
}

TEST_F(SyncEngineTest, CallsDuringAPassShareItsReport) {
    syncNow();
    server.clearRequests();
    routes.hold(SyncRoutes::syncPath);

    const auto first = engine->sync(false);
    // Waiting for the held request makes sure that the first pass is under way; otherwise the
    // second call might start a pass of its own.
    ASSERT_TRUE(routes.waitUntilHeld(1));
    EXPECT_TRUE(engine->isSyncing());
    // This call asks for a full pull but joins the running pass, so the wish has no effect and it
    // gets the incremental report.
    const auto second = engine->sync(true);
    routes.release();

    // `get` is called on the same future again below, which only a shared future allows.
    EXPECT_EQ(first.get(), second.get());
    EXPECT_FALSE(first.get().full);
    // One incremental pull, no full one for the second call.
    EXPECT_EQ(pageQueries(), (std::vector<std::string>{"since=12"}));
    EXPECT_FALSE(engine->isSyncing());
}

TEST_F(SyncEngineTest, WaitingOperationsKeepTheUserSnapshotOut) {
    routes.favorite("track", "t1");
    // "t0" appears twice on purpose: entries are kept by position, so a repeated track must not be
    // merged.
    routes.putPlaylist("pl1", "Du serveur", {"t0", "t1", "t0"});
    syncNow();
    EXPECT_EQ(tableRows(store, "SELECT track_id FROM favorite_tracks"), (Rows{"t1"}));
    EXPECT_EQ(
        tableRows(store, "SELECT playlist_id || '|' || track_id FROM playlist_entries ORDER BY position"),
        (Rows{"pl1|t0", "pl1|t1", "pl1|t0"}));

    // The favourite fails and waits for the next pass.
    server.on("PUT", std::string(SyncRoutes::favoritesPath) + "/track/t2",
              test::Answer::envelope(500, "failure", "Échec voulu par le test"));
    // The change is made in the store at once and also waits there as an operation to be sent.
    store.setFavorite("track", "t2", true);
    // A change that only the snapshot would bring. Its absence at the end shows that no snapshot
    // was applied.
    routes.favorite("album", "al0");
    server.clearRequests();
    const SyncReport report = syncNow();

    EXPECT_EQ(report.operationsWaiting, 1);
    // The server does not know of "t2" yet, so its snapshot would remove the favourite again. It
    // is not even asked for while an operation waits.
    EXPECT_EQ(requestsTo(SyncRoutes::snapshotPath), 0u);
    EXPECT_EQ(tableRows(store, "SELECT track_id FROM favorite_tracks ORDER BY track_id"), (Rows{"t1", "t2"}));
    EXPECT_EQ(tableRows(store, "SELECT album_id FROM favorite_albums"), Rows{});
}

TEST_F(SyncEngineTest, AChangeMadeWhileTheSnapshotIsOnItsWayIsNotOverwritten) {
    syncNow();
    routes.favorite("track", "t1");
    routes.hold(SyncRoutes::snapshotPath);

    const auto pass = engine->sync(false);
    ASSERT_TRUE(routes.waitUntilHeld(1));
    // The pass has already dealt with waiting operations when it asks for the snapshot, so this
    // one stays for the next pass.
    store.setFavorite("track", "t3", true);
    routes.release();
    const SyncReport report = pass.get();

    // The snapshot is dropped as a whole: "t1", which the server had, does not come in either.
    EXPECT_EQ(tableRows(store, "SELECT track_id FROM favorite_tracks"), (Rows{"t3"}));
    EXPECT_EQ(report.operationsWaiting, 1);
}

TEST_F(SyncEngineTest, APlaylistListedTwiceByTheServerKeepsItsFirstListingAndThePassGoesOn) {
    // The second listing has the later `updatedAt` and still loses, so the order in the answer
    // decides and not the age.
    server.on("GET", std::string(SyncRoutes::snapshotPath), test::Answer::json(200, R"({"playlists":[
                  {"id":"pl1","name":"Premier","createdAt":"2024-03-01T08:00:00Z",
                   "updatedAt":"2024-03-01T08:00:00Z",
                   "entries":[{"entryId":"e1","trackId":"t0","position":0}]},
                  {"id":"pl1","name":"Doublon","createdAt":"2024-03-01T08:00:00Z",
                   "updatedAt":"2024-03-02T08:00:00Z",
                   "entries":[{"entryId":"e2","trackId":"t1","position":0}]}],
                  "favoriteTracks":[],"favoriteAlbums":[]})"));
    // An unsent play gives the pass something else to do; its upload shows that the repeated
    // playlist did not end the pass.
    addPlays(1);

    const SyncReport report = syncNow();

    EXPECT_EQ(report.playsSent, 1);
    EXPECT_EQ(tableRows(store, "SELECT id || '|' || name FROM playlists"), (Rows{"pl1|Premier"}));
    EXPECT_EQ(tableRows(store, "SELECT entry_id || '|' || track_id FROM playlist_entries"), (Rows{"e1|t0"}));
}

TEST_F(SyncEngineTest, FourHundredPlaysGoPerPassOldestFirst) {
    addPlays(450);

    const SyncReport report = syncNow();

    // 450 plays are waiting, so a limit of 400 leaves 50 for the next pass.
    EXPECT_EQ(report.playsSent, 400);
    const auto uploads = server.requestsTo(std::string(SyncRoutes::historyPath));
    ASSERT_FALSE(uploads.empty());
    EXPECT_EQ(uploads[0].method, "POST");
    EXPECT_EQ(uploads[0].header("X-CSRF-Token"), "csrf-1");
    // The body is compared byte for byte: keys in alphabetical order, no spaces, all 400 events in
    // one request. The values follow the same formulas as addPlays, so the two have to change
    // together.
    std::string expected = R"({"events":[)";
    for (int i = 0; i < 400; ++i) {
        expected += std::string(i > 0 ? "," : "") + R"({"completed":)" + (i % 2 == 0 ? "true" : "false") +
                    R"(,"id":"p)" + std::to_string(1000 + i).substr(1) + R"(","listenedMs":)" +
                    std::to_string(1000 + i) + R"(,"playedAt":")" + iso(Timestamp{now.secondsSince1970 + i}) +
                    R"(","source":")" + (i % 3 == 0 ? "local" : "stream") + R"(","trackId":"t)" +
                    std::to_string(i % 7) + R"("})";
    }
    expected += "]}";
    EXPECT_EQ(uploads[0].body, expected);
    // The loop above formats times with `iso`, so an error in that function could pass unnoticed.
    // This literal start of the body checks the format on its own.
    EXPECT_TRUE(uploads[0].body.starts_with(
        R"({"events":[{"completed":true,"id":"p000","listenedMs":1000,"playedAt":"2023-11-14T22:13:20.000Z",)"
        R"("source":"local","trackId":"t0"},{"completed":false,"id":"p001",)"));
    // The upload comes first and the server's plays are read after it.
    EXPECT_EQ(uploads[1].method, "GET");
    EXPECT_EQ(uploads[1].query, "limit=200");
    EXPECT_EQ(store.unsyncedPlays(1000).size(), 50u);
    // p000 to p399 are gone, so the oldest play left is p400.
    EXPECT_EQ(store.unsyncedPlays(1).front().id, "p400");

    EXPECT_EQ(syncNow().playsSent, 50);
    EXPECT_EQ(store.unsyncedPlays(1000).size(), 0u);
    EXPECT_EQ(routes.playIDs().size(), 450u);
}

TEST_F(SyncEngineTest, AFailedPlayUploadEndsThePassAndKeepsThePages) {
    addPlays(3);
    // Only the upload fails; the catalogue pages come earlier in the pass and are already written.
    routes.failHistory("POST", 500);

    EXPECT_THROW(syncNow(), APIError);

    EXPECT_EQ(store.value("library.rev"), "12");
    EXPECT_EQ(trackRows().size(), 7u);
    // The plays stay unsent, so a later pass can try them again.
    EXPECT_EQ(store.unsyncedPlays(10).size(), 3u);
    // The read that normally follows the upload is not made, since the error ends the pass.
    EXPECT_EQ(requestsTo(SyncRoutes::historyPath, "GET"), 0u);
    EXPECT_EQ(engine->lastSync(), std::nullopt);
}

TEST_F(SyncEngineTest, ServerPlaysComeInAndAFailedReadDoesNotEndThePass) {
    routes.addPlay("sp1", "t0", "2024-05-02T08:00:00.000Z");
    syncNow();
    // A play from the server is stored as synced, which keeps it from being uploaded back.
    EXPECT_EQ(tableRows(store, "SELECT id || '|' || synced FROM plays"), (Rows{"sp1|1"}));

    routes.addPlay("sp2", "t1", "2024-05-02T09:00:00.000Z");
    // Unlike a failed upload, a failed read loses nothing of the listener's, so the pass succeeds
    // without the new play and leaves no error behind.
    routes.failHistory("GET", 500);
    EXPECT_NO_THROW(syncNow());
    EXPECT_EQ(tableRows(store, "SELECT id FROM plays"), (Rows{"sp1"}));
    EXPECT_EQ(engine->lastError(), std::nullopt);
}

TEST_F(SyncEngineTest, PinnedTracksAreQueuedOnlyWithADownloadManager) {
    // The engine of the world has no download manager, so the pin is kept but leads to no rows.
    store.setPinned(PinKind::album, "al0", true);
    EXPECT_EQ(syncNow().downloadsQueued, 0);
    EXPECT_EQ(tableRows(store, "SELECT track_id FROM downloads"), Rows{});

    // The library folder does not exist, so nothing starts: the rows stay queued.
    StorageManager storage(temp / "data", temp / "Musique", "acct");
    // The rows are all this test looks at. Should a download start after all, the function given
    // here ends it at once.
    DownloadManager downloads(
        store, connectivity, storage,
        [](const std::string&, std::stop_token, const DownloadManager::ProgressReport&) {
            throw CancelledError();
        },
        3, clock);
    // The new engine gets a plain pointer to `downloads` and an empty artwork pointer, which turns
    // the fetching of covers off.
    engine = std::make_unique<SyncEngine>(store, client, &downloads, std::weak_ptr<ArtworkStore>(),
                                          session.get_token(), clock);

    // Album "al0" has the tracks t0, t1 and t2, hence three rows.
    EXPECT_EQ(syncNow().downloadsQueued, 3);
    EXPECT_EQ(tableRows(store, "SELECT track_id || '|' || state FROM downloads ORDER BY track_id"),
              (Rows{"t0|queued", "t1|queued", "t2|queued"}));
    // Tracks that are already queued are not queued or counted again.
    EXPECT_EQ(syncNow().downloadsQueued, 0);
    // The engine belongs to the fixture and would outlive the local `downloads` it points to, so
    // it has to go first.
    engine.reset();
}

TEST_F(SyncEngineTest, ArtworkIsPrefetchedWithoutHoldingThePass) {
    test::ArtRoute art(server);
    fs::create_directories(temp / "artwork");
    auto artwork = std::make_shared<ArtworkStore>(client, temp / "artwork");
    // The engine gets only a weak hold on the artwork store; the test remains its owner, which the
    // last part relies on.
    engine = std::make_unique<SyncEngine>(store, client, nullptr, artwork, session.get_token(), clock);
    art.hold();

    auto pass = engine->sync(false);
    // The covers are still held at this point, so a pass that waited for them would run into the
    // time limit.
    ASSERT_EQ(pass.wait_for(20s), std::future_status::ready);
    pass.get();
    // One request for each of the three albums.
    ASSERT_TRUE(art.waitUntilHeld(3));
    const auto artRequests = [&] {
        std::vector<std::string> asked;
        for (const auto& request : server.requests()) {
            if (request.path.starts_with(test::ArtRoute::prefix)) {
                asked.push_back(request.path.substr(test::ArtRoute::prefix.size()) + "?" + request.query);
            }
        }
        // The covers are fetched side by side and may arrive in any order, so they are sorted
        // before comparing.
        std::sort(asked.begin(), asked.end());
        return asked;
    };
    EXPECT_EQ(artRequests(), (std::vector<std::string>{"art-al0?s=320", "art-al1?s=320", "art-al2?s=320"}));
    // Released before the engine is reset, because the reset waits for the batch, and the batch
    // waits for these answers.
    art.releaseAll();
    // The batch in flight ends before the engine goes.
    engine.reset();
    // Since the reset has waited, the file can be checked without polling.
    EXPECT_TRUE(fs::exists(temp / "artwork" / "art-al2-320.jpg"));

    // Once the artwork store is gone, nothing is prefetched.
    fs::remove(temp / "artwork" / "art-al2-320.jpg");
    // The test held the last owning pointer, so the store ends here. With the file removed above,
    // a prefetch would have to ask the server again and show up in the requests.
    artwork.reset();
    const std::weak_ptr<ArtworkStore> gone;
    engine = std::make_unique<SyncEngine>(store, client, nullptr, gone, session.get_token(), clock);
    server.clearRequests();
    syncNow();
    // Ending the engine before counting leaves no batch that could still send a request
    // afterwards.
    engine.reset();
    EXPECT_TRUE(artRequests().empty());
}

TEST_F(SyncEngineTest, TheSessionsCancellationEndsThePassInsideARequest) {
    routes.hold(SyncRoutes::syncPath);
    const auto pass = engine->sync(false);
    ASSERT_TRUE(routes.waitUntilHeld(1));

    // The route is not released, so the pass can end only by breaking off the request it is
    // waiting in.
    session.request_stop();

    EXPECT_THROW(pass.get(), CancelledError);
    // A cancellation is recorded, unlike the server being out of reach.
    EXPECT_EQ(engine->lastError(), "cancelled");
    EXPECT_EQ(store.value("library.rev"), std::nullopt);
    // The stop cannot be taken back, so a further pass fails before it sends anything and the
    // count stays at one request.
    EXPECT_THROW(syncNow(), CancelledError);
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(SyncEngineTest, ServerPlaylistsAreMappedByID) {
    routes.putPlaylist("pl1", "Un", {"t0", "t1"});
    routes.putPlaylist("pl2", "Deux", {});

    // No pass has run, so this asks the server directly and does not depend on what the store has.
    const auto playlists = engine->fetchServerPlaylists();

    ASSERT_EQ(playlists.size(), 2u);
    EXPECT_EQ(playlists.at("pl1").name, "Un");
    ASSERT_EQ(playlists.at("pl1").entries.size(), 2u);
    EXPECT_EQ(playlists.at("pl1").entries[1].trackId, "t1");
    // Entry ids are numbered from 0 in the double, so the second entry of "pl1" is "pl1-e1".
    EXPECT_EQ(playlists.at("pl1").entries[1].entryId, "pl1-e1");
    // A playlist without entries is still in the map; `at` would throw if it had been left out.
    EXPECT_TRUE(playlists.at("pl2").entries.empty());
}

} // namespace
} // namespace lyrelle
