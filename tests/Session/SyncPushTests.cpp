/*
 * Checks how a sync pass sends the changes queued in the store's ops table to a server double, and
 * what it does when the server disagrees, fails or has moved on. Most table cases go through
 * runPushCases, which builds a fresh SyncWorld, lets the case change both sides, runs one pass and
 * compares the outcome on each side. Tests that hold a request, kill a process or need several
 * passes use the SyncPushTest fixture instead. A pass ends with its own user snapshot (GET
 * library/sync/me) when no operation is left waiting, so the expected request lists of failing
 * cases stop short of it.
 */
#include "Library/LibraryStore.hpp"
#include "Server/APIError.hpp"
#include "Server/TransportError.hpp"
#include "ServerDouble/SyncRoutes.hpp"
#include "Session/SyncEngine.hpp"
#include "Session/SyncWorld.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/ErrorThrownBy.hpp"
#include "Support/Eventually.hpp"
#include "Support/TableRows.hpp"
#include "Support/TestPrograms.hpp"

#include <algorithm>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace lyrelle {
namespace {

using test::Answer;
using test::Rows;
using test::SyncRoutes;
using test::SyncWorld;
using Ids = std::vector<std::string>;

// The double stamps every write one millisecond after the last one, from this instant on.
const std::string firstStamp = "2024-05-01T10:00:00.001Z";
// The stamp pl1 gets when the pass itself makes the first write after the setup. A reorder that
// had to add tracks first must send this one as its base, since firstStamp is out of date by then.
const std::string secondStamp = "2024-05-01T10:00:00.002Z";

// The notice for an operation dropped at its fifth failure. It is compared as a whole string, so
// the typographic apostrophes matter.
const std::string abandoned =
    "Une modification faite hors ligne n’a pas pu être envoyée au serveur et a été abandonnée.";

// Gives prefix0, prefix1 and so on: ("x", 3) yields x0, x1, x2. The ids are all different, so a
// batch that is lost, repeated or sent out of order shows when the lists are compared.
Ids numberedIDs(std::string_view prefix, std::size_t count) {
    Ids ids;
    for (std::size_t i = 0; i < count; ++i) {
        ids.push_back(std::string(prefix) + std::to_string(i));
    }
    return ids;
}

// Ids joined by commas, or just their number above ten: t0,t1 stays as it is while 503 ids read
// "503 tracks". The short form says nothing about which ids or in what order, so a test of a long
// list has to compare trackIDs itself.
std::string joined(const Ids& ids) {
    if (ids.size() > 10) {
        return std::to_string(ids.size()) + " tracks";
    }
    std::string text;
    for (const auto& id : ids) {
        text += (text.empty() ? "" : ",") + id;
    }
    return text;
}

// "id|name|tracks" for every playlist on the server.
Rows serverPlaylists(const SyncWorld& world) {
    Rows rows;
    for (const auto& [id, playlist] : world.routes.playlists()) {
        rows.push_back(id + "|" + playlist.name + "|" + joined(playlist.trackIDs));
    }
    return rows;
}

// "id|name|deleted" for every local playlist.
Rows localPlaylists(SyncWorld& world) {
    // Rows marked as deleted are not filtered out: a playlist whose deletion is still queued would
    // show with its flag, and a restored one has to show 0.
    return test::tableRows(world.store,
                           "SELECT id || '|' || name || '|' || deleted FROM playlists ORDER BY id");
}

// An answer to `method` on `path` (under the API root) in place of the double's own.
void answer(SyncWorld& world, const std::string& method, std::string_view path, Answer scripted) {
    // Only the answer is scripted; the double's playlists and favourites stay as they were. A
    // scripted 404 to a DELETE therefore leaves the playlist listed in the next snapshot.
    world.server.on(method, "/api/v1/" + std::string(path), std::move(scripted));
}

// A failure that is charged to the operation as an attempt. A 503 would not do in its place: the
// pass takes that for an unreachable server and stops without charging anything.
Answer serverError() {
    return Answer::envelope(500, "failure", "Échec voulu par le test");
}

// One pass over a world whose server holds "pl1" ("Soirée": t0, t1, entries pl1-e0 and pl1-e1,
// stamped firstStamp), already synchronised here, after `arrange` made the local and server changes
// of the case. What the pass asked for the user's data, reported, told the user and left behind.
struct PushCase {
    const char* name;
    std::function<void(SyncWorld&)> arrange;
    // Method, path under the API root and body, in the order sent. The pass's own snapshot reads
    // are part of it, so a needless or missing read fails the case as much as a wrong write. Long
    // lists of ids are shown as a count, such as "501 ids".
    Rows requests;
    // Cases name only the counters they expect to move. The others keep their defaults, so an
    // unexpected conflict or waiting operation fails the comparison too.
    SyncReport report;
    Rows notices;
    Rows server;
    Rows local;
    // What is still queued afterwards, as kind, failed attempts and payload: "favorite 4 {...}" is
    // a favourite that has failed four times. Empty means that each operation was finished or
    // given up.
    Rows ops;
};

// Runs each case in a world of its own, so that stamps, server ids and the queue start afresh: the
// first playlist a case creates is srv-1, whatever ran before it.
void runPushCases(std::span<const PushCase> cases) {
    for (const PushCase& c : cases) {
        SCOPED_TRACE(c.name);
        SyncWorld world;
        world.routes.putPlaylist("pl1", "Soirée", {"t0", "t1"});
        // Gives the store its copy of pl1 with its entries and firstStamp as its base. The edits
        // in `arrange` work on that copy, and a later server write makes the base stale, which is
        // how the cases provoke conflicts.
        world.syncNow();
        c.arrange(world);
        // Has to come after `arrange`, which may synchronise again itself; otherwise the requests
        // of the setup would be counted with those of the pass under test.
        world.server.clearRequests();

        const SyncReport report = world.syncNow();

        EXPECT_EQ(world.userDataRequests(), c.requests);
        EXPECT_EQ(report, c.report);
        EXPECT_EQ(world.store.takeNotices(), c.notices);
        EXPECT_EQ(serverPlaylists(world), c.server);
        EXPECT_EQ(localPlaylists(world), c.local);
        EXPECT_EQ(world.ops(), c.ops);
    }
}

// The ids of the local entries of pl1 at `positions`: the order a user gives by dragging.
Ids entriesAt(SyncWorld& world, std::initializer_list<std::size_t> positions) {
    // Entries are picked by entry id and not by track id, because a playlist may hold a track
    // twice. With t0, t1, t1 the positions {1, 0, 2} give t1, t0, t1 without mixing up the two t1.
    // A position past the end throws.
    const auto entries = world.store.playlistEntries("pl1");
    Ids ids;
    for (const std::size_t position : positions) {
        ids.push_back(entries.at(position).id);
    }
    return ids;
}

// Being a SyncWorld itself, the fixture lets a test use store, routes, server and syncNow
// directly. A loop over cases in such a test shares one world, so server ids and stamps run on
// from one case to the next.
class SyncPushTest : public ::testing::Test, protected SyncWorld {};

TEST_F(SyncPushTest, WithNothingQueuedThePushSendsNothing) {
    syncNow();
    server.clearRequests();

    EXPECT_EQ(syncNow(), SyncReport{});
    // The pass's own user snapshot.
    EXPECT_EQ(userDataRequests(), Rows{"GET library/sync/me"});
}

// Four operations, each finished by a single request. The first three come from the store; the
// fourth is written straight into the table with fields missing, to pin down how such a payload is
// read.
TEST_F(SyncPushTest, FavouritesArePutOrDeletedAndA404CountsAsDone) {
    routes.favorite("album", "al0");
    syncNow();
    store.setFavorite("track", "t1", true);
    store.setFavorite("album", "al0", false);
    store.setFavorite("track", "t2", false);
    test::execute(
        store,
        R"(INSERT INTO ops (kind, payload, created_at) VALUES ('favorite', '{"on":"yes","list":[]}', 0))");
    server.clearRequests();

    const SyncReport report = syncNow();

    EXPECT_EQ(userDataRequests(),
              (Rows{"PUT library/favorites/track/t1", "DELETE library/favorites/album/al0",
                    // Never marked on the server: 404, done all the same.
                    "DELETE library/favorites/track/t2",
                    // No kind, no id and not "1": an unmarking of track "".
                    "DELETE library/favorites/track/", "GET library/sync/me"}));
    EXPECT_EQ(report.operationsSent, 4);
    EXPECT_EQ(ops(), Rows{});
    EXPECT_EQ(routes.favorites("track"), Rows{"t1"});
    EXPECT_EQ(routes.favorites("album"), Rows{});
}

TEST_F(SyncPushTest, ACreationSendsItsTracksFiveHundredAtATimeThenTakesTheServerID) {
    syncNow();
    // The first request creates the playlist with up to 500 tracks and the rest follow in
    // additions: 1234 tracks go as 500, 500 and 234. An empty playlist still needs its one
    // creation request, with an empty list.
    const struct {
        std::size_t tracks;
        Rows requests;
    } cases[] = {
        {0, {R"(POST library/playlists {"name":"Liste 0","trackIds":[]})"}},
        {3, {R"(POST library/playlists {"name":"Liste 3","trackIds":["x0","x1","x2"]})"}},
        {1234,
         {R"(POST library/playlists {"name":"Liste 1234","trackIds":"500 ids"})",
          R"(POST library/playlists/srv-3/tracks {"trackIds":"500 ids"})",
          R"(POST library/playlists/srv-3/tracks {"trackIds":"234 ids"})"}},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.tracks);
        const std::string name = "Liste " + std::to_string(c.tracks);
        const Ids trackIDs = numberedIDs("x", c.tracks);
        const std::string localID = store.createPlaylist(name, trackIDs);
        store.setPinned(PinKind::playlist, localID, true);
        server.clearRequests();

        const SyncReport report = syncNow();

        Rows expected = c.requests;
        expected.push_back("GET library/sync/me");
        EXPECT_EQ(userDataRequests(), expected);
        // Counts operations, not requests: the 1234 tracks take three requests and are still one
        // operation.
        EXPECT_EQ(report.operationsSent, 1);
        // The double numbers the playlists it creates, and each case creates one, so case i gets
        // srv-(i+1).
        const std::string serverID = "srv-" + std::to_string(i + 1);
        const auto onServer = routes.playlists().at(serverID);
        EXPECT_EQ(onServer.trackIDs, trackIDs);
        // Each batch is a write that moves the server's stamp. The local copy has to carry the
        // stamp left by the last one, or the user's next edit would look like a conflict with
        // their own creation.
        EXPECT_EQ(store.localPlaylist(serverID),
                  (LibraryStore::LocalPlaylist{serverID, name, onServer.updatedAt, trackIDs}));
        // The server id replaces the local one; the playlist must not remain under both.
        EXPECT_EQ(store.localPlaylist(localID), std::nullopt);
        // The user snapshot keeps only the pins of playlists it knows: this one followed the adoption.
        EXPECT_TRUE(store.isPinned(PinKind::playlist, serverID));
    }
}

// With 1001 tracks the creation takes three batches: 500, 500 and 1. The process dies during the
// second, when the server has the playlist but the store still knows it by its local id. The next
// pass has to recognise srv-1 as its own and send only x1000; a second creation would leave the
// user with two playlists called Nuit.
TEST_F(SyncPushTest, ACreationKilledBeforeItsAdoptionIsTakenUpWhereItStoppedNotMadeTwice) {
    syncNow();
    const Ids trackIDs = numberedIDs("x", 1001);
    const std::string localID = store.createPlaylist("Nuit", trackIDs);
    // The server made the playlist from the first 500 tracks; the process dies while it adds the next.
    const std::string more = std::string(SyncRoutes::playlistsPath) + "/srv-1/tracks";
    routes.hold(more);
    {
        // The pass runs in a process of its own on the same library file, because SIGKILL leaves
        // it no chance to tidy up or record anything more.
        test::ChildProcess pass(test::syncPassProgram(),
                                {(temp / "library.sqlite").string(), server.baseURL()});
        // The kill has to wait until the second batch is held at the server. Any earlier, and
        // srv-1 might not exist yet.
        ASSERT_TRUE(routes.waitUntilHeld(1)) << pass.output();
        pass.signal(SIGKILL);
        ASSERT_TRUE(pass.wait());
    }
    routes.release();
    // The request the process left behind still lands.
    ASSERT_TRUE(test::eventually([&] { return routes.playlists().at("srv-1").trackIDs.size() == 1000; },
                                 test::realTimeLimit));
    // Reached only once the server holds 1000 tracks. A pass started sooner could find 500 there
    // and would have more than x1000 to send.
    server.clearRequests();

    const SyncReport report = syncNow();

    EXPECT_EQ(report.operationsSent, 1);
    // The first read looks for the playlist the earlier attempt made, the POST supplies the one
    // missing track, and the last read is the snapshot that ends the pass.
    EXPECT_EQ(userDataRequests(),
              (Rows{"GET library/sync/me", R"(POST library/playlists/srv-1/tracks {"trackIds":["x1000"]})",
                    "GET library/sync/me"}));
    const auto onServer = routes.playlists();
    EXPECT_EQ(serverPlaylists(*this), Rows{"srv-1|Nuit|1001 tracks"});
    EXPECT_EQ(store.localPlaylist("srv-1"),
              (LibraryStore::LocalPlaylist{"srv-1", "Nuit", onServer.at("srv-1").updatedAt, trackIDs}));
    EXPECT_EQ(store.localPlaylist(localID), std::nullopt);
}

// A creation sent once whose answer was a failure is sent again; a playlist of its name on the server
// that it did not make stays someone else's.
TEST_F(SyncPushTest, ACreationSentBeforeIsMadeAgainWhenNoServerPlaylistIsItsOwn) {
    syncNow();
    // Each creation fails the first time, having made nothing; the second time it makes "made-<name>".
    std::map<std::string, int> tries;
    server.on("POST", std::string(SyncRoutes::playlistsPath), [&](const test::RecordedRequest& request) {
        const Json body = Json::parse(request.body);
        const std::string name = body.at("name");
        if (++tries[name] == 1) {
            return serverError();
        }
        routes.putPlaylist("made-" + name, name, body.at("trackIds").get<Ids>());
        return Answer::json(
            200, Json{{"id", "made-" + name}, {"updatedAt", routes.playlists().at("made-" + name).updatedAt}}
                     .dump());
    });
    // Both cases put a playlist of the same name on the server, and each differs from the creation
    // in one other respect. "Avant" has the same tracks, but its stamp of 1 May is a day older
    // than the sending, set to 2 May. "Autres titres" has the same tracks in another order.
    // Neither may be adopted.
    const struct {
        const char* name;
        Timestamp sentAt;
        Ids elsewhere; // the tracks of the same-named playlist another device makes meanwhile
    } cases[] = {
        // The server's stamps are from 2024-05-01 on.
        {"Avant", Timestamp{1714557600 + 86400}, {"t0", "t1"}},
        {"Autres titres", SyncWorld::start, {"t1", "t0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the playlist is created and sent, since the time of sending is what the
        // server's stamps are held against.
        clock.setWall(c.sentAt);
        const std::string localID = store.createPlaylist(c.name, Ids{"t0", "t1"});
        EXPECT_EQ(syncNow().operationsWaiting, 1);
        routes.putPlaylist(std::string("other-") + c.name, c.name, c.elsewhere);

        EXPECT_EQ(syncNow().operationsSent, 1);

        // The other device's playlist must come through untouched: adopting it by mistake would
        // tie the local playlist to someone else's tracks.
        EXPECT_EQ(routes.playlists().at(std::string("other-") + c.name).trackIDs, c.elsewhere);
        const auto adopted = store.localPlaylist(std::string("made-") + c.name);
        ASSERT_TRUE(adopted);
        EXPECT_EQ(adopted->trackIDs, (Ids{"t0", "t1"}));
        EXPECT_EQ(store.localPlaylist(localID), std::nullopt);
    }
}

TEST_F(SyncPushTest, AnEditMadeWhileACreationIsOnItsWayReachesTheServerWithTheNextPass) {
    syncNow();
    using Expected = std::optional<std::pair<std::string, Ids>>;
    // Each edit is made under the local id while the server is already creating the playlist. It
    // must survive the change of id and reach the playlist under its server id. No expected value
    // means that the playlist is to be gone from both sides.
    const struct {
        const char* name;
        std::function<void(const std::string& localID)> edit;
        Expected expected;
    } cases[] = {
        {"renamed", [&](const std::string& id) { store.renamePlaylist(id, "Après"); },
         Expected({"Après", {"t0", "t1"}})},
        {"tracks added, removed and reordered",
         [&](const std::string& id) {
             // The playlist is t0, t1, t2 after the addition. Keeping entries 2 and 0 drops t1 and
             // leaves t2, t0, so one edit covers adding, removing and reordering.
             store.addToPlaylist(id, Ids{"t2"});
             const auto entries = store.playlistEntries(id);
             store.setPlaylistEntries(id, Ids{entries.at(2).id, entries.at(0).id});
         },
         Expected({"Avant", {"t2", "t0"}})},
        {"deleted", [&](const std::string& id) { store.deletePlaylist(id); }, std::nullopt},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string localID = store.createPlaylist("Avant", Ids{"t0", "t1"});
        routes.hold(SyncRoutes::playlistsPath);
        const auto pass = engine->sync(false);
        // Makes sure that the creation request has left with the old contents before the edit is
        // made. Without the wait, the edit could get in first and simply be part of the creation.
        ASSERT_TRUE(routes.waitUntilHeld(1));
        c.edit(localID);
        // Has to come before pass.get(), which would otherwise wait for a request that is still
        // being held.
        routes.release();
        EXPECT_EQ(pass.get().operationsWaiting, 1);

        syncNow();

        const std::string serverID = "srv-" + std::to_string(i + 1);
        const auto onServer = routes.playlists();
        const auto local = store.localPlaylist(serverID);
        if (c.expected) {
            ASSERT_TRUE(onServer.contains(serverID));
            EXPECT_EQ(onServer.at(serverID).name, c.expected->first);
            EXPECT_EQ(onServer.at(serverID).trackIDs, c.expected->second);
            ASSERT_TRUE(local.has_value());
            EXPECT_EQ(local->name, c.expected->first);
            EXPECT_EQ(local->trackIDs, c.expected->second);
        } else {
            EXPECT_FALSE(onServer.contains(serverID));
            EXPECT_EQ(local, std::nullopt);
        }
        EXPECT_EQ(ops(), Rows{});
    }
}

// The rows are written by hand for playlists that neither side has, and the last one names no
// playlist at all. Each must still be finished, or it would stay in the queue with nothing left to
// apply to. They count as sent although nothing was written, and the user is told nothing.
TEST(SyncPush, OperationsWhosePlaylistIsGoneAreFinishedWithoutAWrite) {
    SyncWorld world;
    world.syncNow();
    test::execute(world.store, R"(INSERT INTO ops (kind, payload, created_at) VALUES
        ('playlistCreate', '{"playlistID":"local-gone","list":[]}', 0),
        ('playlistRename', '{"playlistID":"gone","name":"X","list":[]}', 0),
        ('playlistDelete', '{"playlistID":"gone","list":[]}', 0),
        ('playlistSet', '{"playlistID":"gone","list":["t0"]}', 0),
        ('playlistAdd', '{"playlistID":"gone","list":["t0"]}', 0),
        ('playlistAdd', '{"list":["t0"]}', 0))");
    world.server.clearRequests();

    const SyncReport report = world.syncNow();

    // The additions read no local playlist: they look for it on the server, once for both.
    EXPECT_EQ(world.userDataRequests(), (Rows{"GET library/sync/me", "GET library/sync/me"}));
    EXPECT_EQ(report, (SyncReport{.operationsSent = 6}));
    EXPECT_EQ(world.store.takeNotices(), Rows{});
}

// A rename is sent without reading the server's playlists first: the base stamp in the PATCH lets
// the server decide. A refusal as a conflict ends the operation and keeps the server's name, a
// missing playlist ends it quietly, and another 409 counts as a failure to be tried again.
TEST(SyncPush, RenamesCarryTheLocalStampAndAConflictKeepsTheServersName) {
    const PushCase cases[] = {
        {"with the local stamp",
         [](SyncWorld& w) { w.store.renamePlaylist("pl1", "Nuit"); },
         {R"(PATCH library/playlists/pl1 {"baseUpdatedAt":")" + firstStamp + R"(","name":"Nuit"})",
          "GET library/sync/me"},
         {.operationsSent = 1},
         {},
         {"pl1|Nuit|t0,t1"},
         {"pl1|Nuit|0"},
         {}},
        {"without a local stamp",
         [](SyncWorld& w) {
             w.store.setPlaylistBase("pl1", std::nullopt);
             w.store.renamePlaylist("pl1", "Nuit");
         },
         {R"(PATCH library/playlists/pl1 {"name":"Nuit"})", "GET library/sync/me"},
         {.operationsSent = 1},
         {},
         {"pl1|Nuit|t0,t1"},
         {"pl1|Nuit|0"},
         {}},
        {"without a name in the operation: the local name",
         [](SyncWorld& w) {
             test::execute(w.store, R"(UPDATE playlists SET name = 'Nuit';
                 INSERT INTO ops (kind, payload, created_at) VALUES ('playlistRename', '{"playlistID":"pl1","list":[]}', 0))");
         },
         {R"(PATCH library/playlists/pl1 {"baseUpdatedAt":")" + firstStamp + R"(","name":"Nuit"})",
          "GET library/sync/me"},
         {.operationsSent = 1},
         {},
         {"pl1|Nuit|t0,t1"},
         {"pl1|Nuit|0"},
         {}},
        {"renamed elsewhere meanwhile",
         [](SyncWorld& w) {
             // This write moves the server's stamp past firstStamp, which the local copy still
             // sends as its base, so the rename is refused.
             w.routes.putPlaylist("pl1", "Soirée dansante", {"t0"});
             w.store.renamePlaylist("pl1", "Nuit « calme »");
         },
         {R"(PATCH library/playlists/pl1 {"baseUpdatedAt":")" + firstStamp + R"(","name":"Nuit « calme »"})",
          "GET library/sync/me"},
         {.operationsSent = 1, .conflicts = 1},
         {"La liste « Nuit « calme » » a été modifiée sur un autre appareil : son nom n’a pas été remplacé."},
         {"pl1|Soirée dansante|t0"},
         {"pl1|Soirée dansante|0"},
         {}},
        {"gone from the server",
         [](SyncWorld& w) {
             w.routes.removePlaylist("pl1");
             w.store.renamePlaylist("pl1", "Nuit");
         },
         {R"(PATCH library/playlists/pl1 {"baseUpdatedAt":")" + firstStamp + R"(","name":"Nuit"})",
          "GET library/sync/me"},
         {.operationsSent = 1},
         {},
         {},
         {},
         {}},
        {"a 409 that is not a conflict",
         [](SyncWorld& w) {
             answer(w, "PATCH", "library/playlists/pl1", Answer::envelope(409, "locked", "Verrouillée"));
             w.store.renamePlaylist("pl1", "Nuit");
         },
         {R"(PATCH library/playlists/pl1 {"baseUpdatedAt":")" + firstStamp + R"(","name":"Nuit"})"},
         {.operationsWaiting = 1},
         {},
         {"pl1|Soirée|t0,t1"},
         {"pl1|Nuit|0"},
         {R"(playlistRename 1 {"list":[],"name":"Nuit","playlistID":"pl1"})"}},
    };
    runPushCases(cases);
}

// Unlike a rename, a deletion first reads the server's playlists and compares stamps itself, as
// the DELETE carries none. A differing stamp means that someone changed the playlist since, so it
// is kept and the user is told. With no local stamp there is nothing to compare, and the deletion
// goes ahead.
TEST(SyncPush, DeletionsAreCheckedAgainstTheServersPlaylists) {
    const PushCase cases[] = {
        {"unchanged elsewhere",
         [](SyncWorld& w) { w.store.deletePlaylist("pl1"); },
         {"GET library/sync/me", "DELETE library/playlists/pl1", "GET library/sync/me"},
         {.operationsSent = 1},
         {},
         {},
         {},
         {}},
        {"gone from the server",
         [](SyncWorld& w) {
             w.routes.removePlaylist("pl1");
             w.store.deletePlaylist("pl1");
         },
         {"GET library/sync/me", "GET library/sync/me"},
         {.operationsSent = 1},
         {},
         {},
         {},
         {}},
        // A favourite that fails keeps the user snapshot out, so the restored row shows.
        {"changed elsewhere since",
         [](SyncWorld& w) {
             w.routes.putPlaylist("pl1", "Soirée", {"t2"});
             w.store.deletePlaylist("pl1");
             answer(w, "PUT", "library/favorites/track/t6", serverError());
             w.store.setFavorite("track", "t6", true);
         },
         {"GET library/sync/me", "PUT library/favorites/track/t6"},
         {.operationsSent = 1, .operationsWaiting = 1, .conflicts = 1},
         {"La liste « Soirée » a été modifiée sur un autre appareil depuis sa suppression ici : elle a été "
          "conservée."},
         {"pl1|Soirée|t2"},
         {"pl1|Soirée|0"},
         {R"(favorite 1 {"id":"t6","kind":"track","list":[],"on":"1"})"}},
        {"changed elsewhere, without a local stamp",
         [](SyncWorld& w) {
             w.routes.putPlaylist("pl1", "Soirée", {"t2"});
             w.store.setPlaylistBase("pl1", std::nullopt);
             w.store.deletePlaylist("pl1");
         },
         {"GET library/sync/me", "DELETE library/playlists/pl1", "GET library/sync/me"},
         {.operationsSent = 1},
         {},
         {},
         {},
         {}},
        // The double still lists it, so the user snapshot brings it back.
        {"answered 404",
         [](SyncWorld& w) {
             answer(w, "DELETE", "library/playlists/pl1", Answer::envelope(404, "not_found", "Introuvable"));
             w.store.deletePlaylist("pl1");
         },
         {"GET library/sync/me", "DELETE library/playlists/pl1", "GET library/sync/me"},
         {.operationsSent = 1},
         {},
         {"pl1|Soirée|t0,t1"},
         {"pl1|Soirée|0"},
         {}},
    };
    runPushCases(cases);
}

// Additions carry no base stamp, as they can join whatever the server has now. They are not split
// into batches either: 501 ids go in one request, where a creation would take two, and pl1 ends
// with 2 + 501 = 503 tracks. A playlist that is gone, by the snapshot or by a 404, finishes the
// operation without a notice.
TEST(SyncPush, AdditionsGoWholeToAPlaylistTheServerStillHas) {
    const PushCase cases[] = {
        {"on the server",
         [](SyncWorld& w) { w.store.addToPlaylist("pl1", numberedIDs("x", 501)); },
         {"GET library/sync/me", R"(POST library/playlists/pl1/tracks {"trackIds":"501 ids"})",
          "GET library/sync/me"},
         {.operationsSent = 1},
         {},
         {"pl1|Soirée|503 tracks"},
         {"pl1|Soirée|0"},
         {}},
        {"gone from the server",
         [](SyncWorld& w) {
             w.routes.removePlaylist("pl1");
             w.store.addToPlaylist("pl1", Ids{"t2"});
         },
         {"GET library/sync/me", "GET library/sync/me"},
         {.operationsSent = 1},
         {},
         {},
         {},
         {}},
        {"answered 404",
         [](SyncWorld& w) {
             answer(w, "POST", "library/playlists/pl1/tracks",
                    Answer::envelope(404, "not_found", "Introuvable"));
             w.store.addToPlaylist("pl1", Ids{"t2"});
         },
         {"GET library/sync/me", R"(POST library/playlists/pl1/tracks {"trackIds":["t2"]})",
          "GET library/sync/me"},
         {.operationsSent = 1},
         {},
         {"pl1|Soirée|t0,t1"},
         {"pl1|Soirée|0"},
         {}},
    };
    runPushCases(cases);
}

// A reorder replaces the whole list, so it may not overwrite someone else's change. When the
// stamps differ or the server refuses the order, pl1 keeps the server's version and the local list
// goes up as a new playlist. If pl1 is gone, the operation ends with a notice and no copy is made.
TEST(SyncPush, ReordersAddWhatTheServerLacksOrKeepACopyWhenTheyLose) {
    const std::string copied =
        "La liste « Soirée » a été modifiée ici et sur un autre appareil. Les deux versions ont été "
        "conservées : la vôtre s’appelle « Soirée (copie de cet ordinateur) ».";
    // The raw string needs its own delimiter: the name ends in a parenthesis followed by a quote,
    // which would close a plain R"( early.
    const std::string copyRequest =
        R"x(POST library/playlists {"name":"Soirée (copie de cet ordinateur)","trackIds":["t1","t0"]})x";
    const PushCase cases[] = {
        {"a track twice here and once on the server",
         [](SyncWorld& w) {
             w.store.addToPlaylist("pl1", Ids{"t1"});
             // Here the list is t1, t0, t1 and the server has only t0, t1. One t1 has to be added
             // and the playlists read again, because the order request needs the id the server
             // gave the new entry, pl1-e2, and the new stamp. The addition and the reorder finish
             // as a single operation.
             w.store.setPlaylistEntries("pl1", entriesAt(w, {1, 0, 2}));
         },
         {"GET library/sync/me", R"(POST library/playlists/pl1/tracks {"trackIds":["t1"]})",
          "GET library/sync/me",
          R"(PUT library/playlists/pl1/order {"baseUpdatedAt":")" + secondStamp +
              R"(","entryIds":["pl1-e1","pl1-e0","pl1-e2"]})",
          "GET library/sync/me"},
         {.operationsSent = 1},
         {},
         {"pl1|Soirée|t1,t0,t1"},
         {"pl1|Soirée|0"},
         {}},
        {"changed elsewhere since",
         [](SyncWorld& w) {
             w.routes.putPlaylist("pl1", "Soirée", {"t2"});
             w.store.setPlaylistEntries("pl1", entriesAt(w, {1, 0}));
         },
         {"GET library/sync/me", copyRequest, "GET library/sync/me"},
         {.operationsSent = 1, .conflicts = 1},
         {copied},
         {"pl1|Soirée|t2", "srv-1|Soirée (copie de cet ordinateur)|t1,t0"},
         {"pl1|Soirée|0", "srv-1|Soirée (copie de cet ordinateur)|0"},
         {}},
        {"the order answered 409 conflict",
         [](SyncWorld& w) {
             // The double's pl1 has not changed, so the stamps agree and the order is really sent.
             // This covers a change that slips in between the snapshot and the request: the answer
             // alone must lead to the copy.
             answer(w, "PUT", "library/playlists/pl1/order", Answer::envelope(409, "conflict", "Changée"));
             w.store.setPlaylistEntries("pl1", entriesAt(w, {1, 0}));
         },
         {"GET library/sync/me",
          R"(PUT library/playlists/pl1/order {"baseUpdatedAt":")" + firstStamp +
              R"(","entryIds":["pl1-e1","pl1-e0"]})",
          copyRequest, "GET library/sync/me"},
         {.operationsSent = 1, .conflicts = 1},
         {copied},
         {"pl1|Soirée|t0,t1", "srv-1|Soirée (copie de cet ordinateur)|t1,t0"},
         {"pl1|Soirée|0", "srv-1|Soirée (copie de cet ordinateur)|0"},
         {}},
        {"gone from the server",
         [](SyncWorld& w) {
             w.routes.removePlaylist("pl1");
             w.store.setPlaylistEntries("pl1", entriesAt(w, {1, 0}));
         },
         {"GET library/sync/me", "GET library/sync/me"},
         {.operationsSent = 1},
         {"La liste « Soirée » a été supprimée sur un autre appareil ; vos modifications hors ligne n’ont "
          "pas "
          "été appliquées."},
         {},
         {},
         {}},
        {"the copy failing",
         [](SyncWorld& w) {
             w.routes.putPlaylist("pl1", "Soirée", {"t2"});
             // With the copy refused, the operation has to stay queued, since its list is the only
             // record of the user's order. The conflict is counted, but no notice is given, as
             // there is no copy to speak of yet.
             answer(w, "POST", "library/playlists", serverError());
             w.store.setPlaylistEntries("pl1", entriesAt(w, {1, 0}));
         },
         {"GET library/sync/me", copyRequest},
         {.operationsWaiting = 1, .conflicts = 1},
         {},
         {"pl1|Soirée|t2"},
         {"pl1|Soirée|0"},
         {R"(playlistSet 1 {"list":["t1","t0"],"playlistID":"pl1"})"}},
    };
    runPushCases(cases);
}

// An operation starting with 3 failures goes to 4 and waits; one starting with 4 reaches 5 and is
// dropped with a notice. The dropped one counts as neither sent nor waiting, hence the empty
// report, and with the queue empty the pass goes on to its snapshot.
TEST(SyncPush, FailuresCostAnAttemptAndTheFifthGivesTheOperationUp) {
    const auto failingFavorite = [](int attempts, Answer scripted) {
        // Captures by value, because the returned function runs long after the parameters are
        // gone.
        return [attempts, scripted](SyncWorld& w) {
            answer(w, "PUT", "library/favorites/track/t6", scripted);
            w.store.setFavorite("track", "t6", true);
            // Touches every row of the table, which is fine only because the favourite is the one
            // operation queued here.
            test::execute(w.store, "UPDATE ops SET attempts = " + std::to_string(attempts));
        };
    };
    const std::string request = "PUT library/favorites/track/t6";
    const std::string payload = R"({"id":"t6","kind":"track","list":[],"on":"1"})";
    const PushCase cases[] = {
        {"a server error after 3 recorded failures",
         failingFavorite(3, serverError()),
         {request},
         {.operationsWaiting = 1},
         {},
         {"pl1|Soirée|t0,t1"},
         {"pl1|Soirée|0"},
         {"favorite 4 " + payload}},
        {"a server error after 4 recorded failures",
         failingFavorite(4, serverError()),
         {request, "GET library/sync/me"},
         {},
         {abandoned},
         {"pl1|Soirée|t0,t1"},
         {"pl1|Soirée|0"},
         {}},
        {"an answer that is not JSON",
         failingFavorite(0, Answer::text(200, "<html></html>")),
         {request},
         {.operationsWaiting = 1},
         {},
         {"pl1|Soirée|t0,t1"},
         {"pl1|Soirée|0"},
         {"favorite 1 " + payload}},
    };
    runPushCases(cases);
}

// The server's playlists are read once and reused until a write makes them stale. An addition that
// finds pl1 gone writes nothing, so the second addition needs no new read. After a successful one,
// the list is read again before pl2 is looked at.
TEST(SyncPush, TwoOperationsShareTheServersPlaylistsUntilOneChangesThem) {
    const auto twoAdditions = [](bool removedFirst) {
        return [removedFirst](SyncWorld& w) {
            w.routes.putPlaylist("pl2", "Matin", {"t3"});
            // Brings pl2 into the store, so that it can be edited there. pl1 is removed only
            // afterwards, or this pass would drop the local copy that the first addition needs.
            w.syncNow();
            if (removedFirst) {
                w.routes.removePlaylist("pl1");
            }
            w.store.addToPlaylist("pl1", Ids{"t2"});
            w.store.addToPlaylist("pl2", Ids{"t4"});
        };
    };
    const PushCase cases[] = {
        {"the first finds its playlist gone",
         twoAdditions(true),
         {"GET library/sync/me", R"(POST library/playlists/pl2/tracks {"trackIds":["t4"]})",
          "GET library/sync/me"},
         {.operationsSent = 2},
         {},
         {"pl2|Matin|t3,t4"},
         {"pl2|Matin|0"},
         {}},
        {"the first adds tracks",
         twoAdditions(false),
         {"GET library/sync/me", R"(POST library/playlists/pl1/tracks {"trackIds":["t2"]})",
          "GET library/sync/me", R"(POST library/playlists/pl2/tracks {"trackIds":["t4"]})",
          "GET library/sync/me"},
         {.operationsSent = 2},
         {},
         {"pl1|Soirée|t0,t1,t2", "pl2|Matin|t3,t4"},
         {"pl1|Soirée|0", "pl2|Matin|0"},
         {}},
    };
    runPushCases(cases);
}

// These errors say nothing about the operation itself, so the pass throws instead of charging an
// attempt. It stops at the first favourite: t2 is not tried, and the queue must be the same as
// before, attempts included.
TEST_F(SyncPushTest, AnUnreachableServerOrAnEndedSessionStopsThePushAndCostsNothing) {
    const struct {
        const char* name;
        Answer scripted;
        APIError error;
    } cases[] = {
        {"unreachable", Answer::envelope(503, std::nullopt, std::nullopt), APIError::offline()},
        {"session ended", Answer::envelope(401, "unauthenticated", "Session expirée"),
         APIError::unauthenticated()},
    };
    store.setFavorite("track", "t1", true);
    store.setFavorite("track", "t2", true);
    const Rows queued = ops();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.on("PUT", std::string(SyncRoutes::favoritesPath) + "/track/t1", c.scripted);
        server.clearRequests();

        EXPECT_EQ(test::errorThrownBy<APIError>([&] { syncNow(); }, APIError::invalidResponse()), c.error);

        EXPECT_EQ(userDataRequests(), Rows{"PUT library/favorites/track/t1"});
        EXPECT_EQ(ops(), queued);
    }
}

// Signing out or quitting cancels the request: no fault of the operation.
TEST_F(SyncPushTest, ACancelledSendCostsTheOperationNothing) {
    store.setFavorite("track", "t1", true);
    routes.hold("/api/v1/library/favorites/track/t1");

    const auto pass = engine->sync(false);
    // The stop has to arrive while the request is under way; before that, nothing would have been
    // sent that could be cancelled.
    ASSERT_TRUE(routes.waitUntilHeld(1));
    session.request_stop();

    EXPECT_THROW(pass.get(), CancelledError);
    EXPECT_EQ(ops(), Rows{R"(favorite 0 {"id":"t1","kind":"track","list":[],"on":"1"})"});
}

// The copy is sent like any creation, in batches: 1100 tracks go as 500, 500 and 100. The three
// requests still make one operation and one conflict.
TEST_F(SyncPushTest, AConflictCopySendsItsTracksFiveHundredAtATime) {
    const std::string name = "Les « grands » titres";
    // Entries of tracks the catalogue holds, so that the playlist page lists them all.
    Ids trackIDs;
    for (std::size_t i = 0; i < 1100; ++i) {
        trackIDs.push_back("t" + std::to_string(i % 7));
    }
    routes.putPlaylist("big", name, trackIDs);
    syncNow();
    Ids reversed;
    for (const auto& entry : store.playlistEntries("big")) {
        reversed.insert(reversed.begin(), entry.id);
    }
    store.setPlaylistEntries("big", reversed);
    // Written after the local reorder and before the pass, this moves the server's stamp, so the
    // reorder loses and its 1100 tracks have to go into a copy.
    routes.putPlaylist("big", name, {"t0"});
    server.clearRequests();

    const SyncReport report = syncNow();

    EXPECT_EQ(report, (SyncReport{.operationsSent = 1, .conflicts = 1}));
    EXPECT_EQ(
        userDataRequests(),
        (Rows{
            "GET library/sync/me",
            R"x(POST library/playlists {"name":"Les « grands » titres (copie de cet ordinateur)","trackIds":"500 ids"})x",
            R"(POST library/playlists/srv-1/tracks {"trackIds":"500 ids"})",
            R"(POST library/playlists/srv-1/tracks {"trackIds":"100 ids"})", "GET library/sync/me"}));
    // The local order was the exact reverse of the original, so reversing the original gives what
    // the copy must hold, across the batch boundaries too.
    std::reverse(trackIDs.begin(), trackIDs.end());
    EXPECT_EQ(routes.playlists().at("srv-1").trackIDs, trackIDs);
    EXPECT_EQ(store.takeNotices(),
              Rows{"La liste « Les « grands » titres » a été modifiée ici et sur un autre appareil. Les deux "
                   "versions ont été conservées : la vôtre s’appelle « Les « grands » titres (copie de cet "
                   "ordinateur) »."});
}

// The suffix has 26 characters with its leading space, so a name of 94 just fits: 94 + 26 = 120.
// Longer names do not shrink to make room for it: the suffix loses its end first, and a name of
// 130 is cut itself and leaves no suffix at all.
TEST(SyncPush, AConflictCopysNameIsCutToOneHundredTwentyCharacters) {
    const auto repeated = [](std::string_view piece, std::size_t count) {
        std::string text;
        for (std::size_t i = 0; i < count; ++i) {
            text += piece;
        }
        return text;
    };
    // Both strings are several code points that a reader sees as one character, and they count as
    // one. Thus 118 letters, the family emoji and a space make 120. Counting bytes or code points
    // would cut sooner, perhaps in the middle of such a character.
    const std::string combined = "e\u0301";
    const std::string family = "\U0001F469\u200D\U0001F469\u200D\U0001F467";
    const struct {
        std::string name;
        std::string copy;
    } cases[] = {
        {"Soirée", "Soirée (copie de cet ordinateur)"},
        {repeated("a", 94), repeated("a", 94) + " (copie de cet ordinateur)"},
        {repeated("a", 102), repeated("a", 102) + " (copie de cet ord"},
        {repeated("a", 115), repeated("a", 115) + " (cop"},
        {repeated("a", 130), repeated("a", 120)},
        {repeated(combined, 115), repeated(combined, 115) + " (cop"},
        {repeated("é", 118) + family, repeated("é", 118) + family + " "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SyncEngine::conflictCopyName(c.name), c.copy) << c.name;
    }
}

} // namespace
} // namespace lyrelle
