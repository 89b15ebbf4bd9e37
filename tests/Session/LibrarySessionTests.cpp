#include "Library/LibraryStore.hpp"
#include "Server/TransportError.hpp"
#include "ServerDouble/ArtRoute.hpp"
#include "ServerDouble/StreamRoute.hpp"
#include "ServerDouble/SyncRoutes.hpp"
#include "Session/SessionWorld.hpp"
#include "Session/SyncEngine.hpp"
#include "Storage/ArtworkStore.hpp"
#include "Storage/DownloadManager.hpp"
#include "Storage/LibraryMoveError.hpp"
#include "Storage/StorageError.hpp"
#include "Support/CrashingChild.hpp"
#include "Support/ErrorThrownBy.hpp"
#include "Support/Eventually.hpp"
#include "Support/TableRows.hpp"
#include "Support/WatchedFileOps.hpp"

#include <cstdlib>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace lyrelle {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::Rows;
using test::tableRows;

class LibrarySessionTest : public ::testing::Test, protected test::SessionWorld {
protected:
    // Tracks "t0"… of album "al0" by "ar0", each with an asset and a size.
    void addTracks(int count) {
        add(test::ArtistRow{"ar0", "Ann"}, test::AlbumRow{.id = "al0", .title = "Blue", .artistID = "ar0"});
        for (int i = 0; i < count; ++i) {
            const std::string id = "t" + std::to_string(i);
            add(test::TrackRow{.id = id,
                               .title = "Song " + id,
                               .artistID = "ar0",
                               .albumID = "al0",
                               .assetID = "asset-" + id,
                               .sizeBytes = 1000});
        }
    }

    // A finished download of the track with its file in the library folder.
    void addDownloaded(const std::string& trackID) {
        const std::string path = "Ann/Blue/" + trackID + ".flac";
        add(test::DownloadRow{trackID, "done", path});
        writeFile(session->storage().root() / path, "bytes of " + trackID);
    }

    Rows pins() {
        return tableRows(session->store(), "SELECT kind || ' ' || id FROM pins ORDER BY kind, id");
    }
    Rows downloads() {
        return tableRows(session->store(),
                         "SELECT track_id || ' ' || state FROM downloads ORDER BY track_id");
    }

    static void store(const fs::path& database, const std::string& key, const std::string& value) {
        LibraryStore(database).setValue(key, value);
    }
};

TEST(LibrarySessionNames, AccountKeys) {
    const struct {
        const char* baseURL;
        std::string accountID;
        std::string expected;
    } rows[] = {
        {"https://nas:8443/", "42", "nas-8443_42"},
        {"https://nas/", "42", "nas_42"},
        {"https://NAS.example.org/lyrelle/", "42", "nas.example.org_42"},
        {"no host at all", "42", "server_42"},
        {"https://nas/", "a/b:c", "nas_a-b-c"},
        {"https://nas/", std::string(200, '7'), "nas_" + std::string(106, '7')},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(LibrarySession::accountKey(row.baseURL, row.accountID), row.expected) << row.baseURL;
    }
}

TEST(LibrarySessionNames, DefaultLibraryRoots) {
    const fs::path music = "/media/music";
    const struct {
        Account account;
        fs::path expected;
    } rows[] = {
        {{"1", "ann@example.org", "Ann Lee", "listener", false}, music / "Lyrelle" / "Ann Lee"},
        {{"1", "ann@example.org", "", "listener", false}, music / "Lyrelle" / "ann@example.org"},
        {{"1", "ann@example.org", "AC/DC: Live", "listener", false}, music / "Lyrelle" / "AC-DC- Live"},
        {{"1", "", "...", "listener", false}, music / "Lyrelle" / "Bibliothèque"},
        {{"1", "", std::string(70, 'x'), "listener", false}, music / "Lyrelle" / std::string(60, 'x')},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(LibrarySession::defaultLibraryRoot(row.account, music), row.expected)
            << row.account.displayName;
    }
    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(LibrarySession::defaultLibraryRoot(rows[0].account, {}),
              fs::path(home) / "Music" / "Lyrelle" / "Ann Lee");
}

// Where the library folder comes from, and which folder is prepared (made, with its marker) and
// stored: a folder on a detached disk is neither recreated nor forgotten.
TEST_F(LibrarySessionTest, TheLibraryFolderIsTheOverrideTheStoredOneOrTheDefault) {
    const fs::path stored = base / "External" / "Lyrelle";
    const fs::path chosen = base / "Chosen";
    const struct {
        const char* name;
        std::optional<fs::path> storedRoot;
        bool storedExists;
        std::optional<fs::path> override;
        fs::path expected;
        bool prepared;
    } cases[] = {
        {"nothing stored", std::nullopt, false, std::nullopt, defaultRoot(), true},
        {"stored, its disk detached", stored, false, std::nullopt, stored, false},
        {"stored and present", stored, true, std::nullopt, stored, true},
        {"an override wins over the stored one", stored, true, chosen, chosen, true},
        {"a stored text that is no absolute path", "Musique", false, std::nullopt, defaultRoot(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(base);
        fs::create_directories(base);
        fs::create_directories(accountFolder());
        if (c.storedRoot) {
            store(databasePath(), "library.root", c.storedRoot->string());
        }
        if (c.storedExists) {
            fs::create_directories(*c.storedRoot);
        }
        options.libraryRoot = c.override;

        open();

        EXPECT_EQ(session->storage().root(), c.expected);
        EXPECT_EQ(session->storage().isRootAvailable(), c.prepared);
        EXPECT_EQ(fs::exists(c.expected), c.prepared);
        EXPECT_EQ(session->store().value("library.root"), c.expected.string());
        EXPECT_TRUE(fs::exists(databasePath()));
        session.reset();
    }
}

// One person's accounts on two servers share a display name: the second account's default folder is
// named after its server, a third one after its whole account key, and each keeps to its own folder;
// a folder that an earlier version stored in another account's library is given up the same way.
TEST_F(LibrarySessionTest, AnotherAccountsLibraryIsNeverTheDefaultNorTheStoredFolder) {
    open();
    const fs::path annPartial = defaultRoot() / ".lyrelle" / "partial" / "t0.asset-t0.part";
    writeFile(annPartial, "half of t0");

    test::ServerDouble secondServer;
    APIClient second{secondServer.baseURL(), test::signedInStore(secondServer.baseURL()), connectivity};
    const fs::path secondRoot =
        defaultRoot().parent_path() / ("Ann (127.0.0.1-" + std::to_string(secondServer.port()) + ")");
    auto other = LibrarySession::open(second, account, options);
    EXPECT_EQ(other->storage().root(), secondRoot);
    EXPECT_TRUE(other->storage().isRootAvailable());
    EXPECT_EQ(other->store().value("library.root"), secondRoot.string());
    other->moveLibrary(base / "Moved", {});
    EXPECT_EQ(other->storage().root(), base / "Moved");
    other->close();

    // The key-named folder, for an account whose server-named folder is taken as well.
    APIClient third{secondServer.baseURL(), test::signedInStore(secondServer.baseURL()), connectivity};
    const Account namesake{"u3", "ann@example.net", "Ann", "listener", false};
    writeFile(secondRoot / ".lyrelle" / "library.json", R"({"account": "someone-else"})");
    other = LibrarySession::open(third, namesake, options);
    const std::string thirdKey = LibrarySession::accountKey(secondServer.baseURL(), "u3");
    EXPECT_EQ(other->storage().root(), defaultRoot().parent_path() / ("Ann (" + thirdKey + ")"));
    other->close();

    // Stored by an earlier version: the second account's store named the first one's folder.
    other.reset();
    const fs::path secondDatabase = options.dataDirectory / "Accounts" /
                                    LibrarySession::accountKey(secondServer.baseURL(), account.id) /
                                    "library.sqlite";
    store(secondDatabase, "library.root", defaultRoot().string());
    fs::remove_all(secondRoot);
    other = LibrarySession::open(second, account, options);
    EXPECT_EQ(other->storage().root(), secondRoot);
    other->close();

    EXPECT_EQ(session->storage().root(), defaultRoot());
    EXPECT_TRUE(session->storage().isRootAvailable());
    EXPECT_EQ(StorageManager::libraryOwner(defaultRoot()),
              LibrarySession::accountKey(client.baseURL(), account.id));
    EXPECT_TRUE(fs::exists(annPartial));
}

// Other local users can neither list the account's folder nor read its store, whatever the umask,
// also when an earlier version made the folder.
TEST_F(LibrarySessionTest, TheAccountFolderAndItsStoreAreTheUsersAlone) {
    const mode_t previousMask = ::umask(022);
    const auto mode = [](const fs::path& path) {
        return int(fs::status(path).permissions() & fs::perms::all);
    };
    open();
    EXPECT_EQ(mode(accountFolder()), 0700);
    EXPECT_EQ(mode(databasePath()), 0600);
    session->close();
    session.reset();

    fs::permissions(accountFolder(), fs::perms(0755));
    fs::permissions(databasePath(), fs::perms(0644));
    open();
    EXPECT_EQ(mode(accountFolder()), 0700);
    EXPECT_EQ(mode(databasePath()), 0600);
    ::umask(previousMask);
}

TEST_F(LibrarySessionTest, AnAccountFolderThatCannotBeMadeFailsTheOpening) {
    writeFile(options.dataDirectory, "a file where the data folder should be");
    EXPECT_THROW(open(), fs::filesystem_error);
}

// Pinning queues the tracks, whose transfers wait at the server: the manager starts as many as its
// clamped limit allows.
TEST_F(LibrarySessionTest, TheDownloadLimitIsClamped) {
    auto gate = std::make_shared<test::Gate>();
    server.on("GET", "/api/v1/stream/*", test::Answer::empty(503).heldBeforeHead(gate));
    for (const auto& [asked, running] : {std::pair{0, 1}, std::pair{20, 8}, std::pair{3, 3}}) {
        SCOPED_TRACE(asked);
        options.maxConcurrentDownloads = asked;
        options.dataDirectory = base / ("data" + std::to_string(asked));
        open();
        addTracks(10);
        std::vector<std::string> ids;
        for (int i = 0; i < 10; ++i) {
            ids.push_back("t" + std::to_string(i));
        }

        session->pin(PinKind::library, "all", ids);

        EXPECT_EQ(session->downloads().activeCount(), running);
        session->close();
        session.reset();
    }
}

TEST_F(LibrarySessionTest, PinningTwiceKeepsOnePinAndSignalsTwice) {
    open();
    auto changes = session->store().changes();

    session->pin(PinKind::album, "al0", {});
    EXPECT_TRUE(changes.tryNext());
    session->pin(PinKind::album, "al0", {});
    EXPECT_TRUE(changes.tryNext());

    EXPECT_EQ(pins(), (Rows{"album al0"}));
    session->unpin(PinKind::album, "al0", {});
    EXPECT_TRUE(changes.tryNext());
    EXPECT_EQ(pins(), Rows{});
}

// t0 is on the pinned album and in the pinned playlist, t5 only in the playlist: unpinning the
// playlist keeps t0's file and removes t5's.
TEST_F(LibrarySessionTest, UnpinningRemovesOnlyTheDownloadsNoOtherPinCovers) {
    open();
    addTracks(6);
    add(test::AlbumRow{.id = "al1", .title = "Red", .artistID = "ar0"});
    session->store().transaction(
        [](SQLiteConnection& db) { db.run("UPDATE tracks SET album_id = 'al1' WHERE id = 't5'"); });
    const std::vector<std::string> listed{"t0", "t5"};
    const std::string playlist = session->store().createPlaylist("Mix", listed);
    session->pin(PinKind::album, "al0", {});
    session->pin(PinKind::playlist, playlist, {});
    addDownloaded("t0");
    addDownloaded("t5");

    session->unpin(PinKind::playlist, playlist, listed);

    EXPECT_EQ(pins(), (Rows{"album al0"}));
    EXPECT_EQ(downloads(), (Rows{"t0 done"}));
    EXPECT_TRUE(fs::exists(session->storage().root() / "Ann/Blue/t0.flac"));
    EXPECT_FALSE(fs::exists(session->storage().root() / "Ann/Blue/t5.flac"));

    // With the library pinned every track stays; without any pin every listed one goes.
    session->pin(PinKind::library, "all", {});
    session->unpin(PinKind::album, "al0", listed);
    EXPECT_EQ(downloads(), (Rows{"t0 done"}));
    session->unpin(PinKind::library, "all", listed);
    EXPECT_EQ(downloads(), Rows{});
}

// A failed move leaves the stored folder and resumes the downloads; a second move while one runs
// is refused without touching the downloads; a move that succeeds stores its folder.
TEST_F(LibrarySessionTest, MovingTheLibrary) {
    open();
    addTracks(1);
    addDownloaded("t0");
    const fs::path oldRoot = session->storage().root();

    const fs::path occupied = base / "Occupied";
    writeFile(occupied / "notes.txt", "not a library");
    const auto refused = test::errorThrownBy<StorageError>([&] { session->moveLibrary(occupied, {}); },
                                                           StorageError::notManaged());
    EXPECT_EQ(refused, StorageError::destinationNotEmpty());
    EXPECT_EQ(session->store().value("library.root"), oldRoot.string());
    EXPECT_FALSE(session->downloads().isPausedAll());

    const fs::path target = base / "Moved";
    std::optional<LibraryMoveError> second;
    bool pausedMeanwhile = false;
    session->moveLibrary(target, [&](std::int64_t, std::int64_t) {
        if (!second) {
            pausedMeanwhile = session->downloads().isPausedAll();
            second = test::errorThrownBy<LibraryMoveError>([&] { session->moveLibrary(base / "Other", {}); },
                                                           LibraryMoveError::writeFailed());
            pausedMeanwhile = pausedMeanwhile && session->downloads().isPausedAll();
        }
    });
    EXPECT_EQ(second, LibraryMoveError::alreadyRunning());
    EXPECT_TRUE(pausedMeanwhile);
    EXPECT_FALSE(fs::exists(base / "Other"));
    EXPECT_EQ(session->storage().root(), target);
    EXPECT_EQ(session->store().value("library.root"), target.string());
    EXPECT_TRUE(fs::exists(target / "Ann/Blue/t0.flac"));
    EXPECT_FALSE(session->downloads().isPausedAll());
}

// A transfer already filing its file when the move begins finishes first, so its file moves with the
// others instead of landing in the old folder after the copy.
TEST_F(LibrarySessionTest, AMoveWaitsForTheTransferFilingItsFile) {
    test::WatchedFileOps files;
    std::promise<void> reached;
    std::promise<void> release;
    files.beforeRename = [&, released = release.get_future().share()](const fs::path& target) {
        if (target.extension() == ".flac") {
            reached.set_value();
            released.wait();
        }
    };
    options.libraryFiles = &files;
    open();
    addTracks(1);
    const test::StreamRoute route(server, "/api/v1/stream/", "t0", std::string(1000, 'b'), "\"asset-t0\"");
    const fs::path oldRoot = session->storage().root();
    session->downloads().start();
    session->enqueueDownloads(std::vector<std::string>{"t0"});
    reached.get_future().wait();

    std::jthread moving([&] {
        try {
            session->moveLibrary(base / "Moved", {});
        } catch (const std::exception& error) {
            ADD_FAILURE() << error.what();
        }
    });
    ASSERT_TRUE(test::eventually([&] { return session->downloads().isPausedAll(); }, 20s));
    release.set_value();
    moving.join();

    EXPECT_EQ(downloads(), (Rows{"t0 done"}));
    EXPECT_TRUE(fs::exists(base / "Moved/Ann/Blue/Song t0.flac"));
    EXPECT_FALSE(fs::exists(oldRoot / "Ann/Blue/Song t0.flac"));
    session.reset(); // before the file operations it uses
}

// A download waiting out its back-off when the session closes is queued for the next session.
TEST_F(LibrarySessionTest, ClosingQueuesADownloadWaitingOutItsBackOff) {
    open();
    addTracks(1);
    test::StreamRoute route(server, "/api/v1/stream/", "t0", std::string(1000, 'b'), "\"asset-t0\"");
    route.always({.status = 500});
    auto events = session->downloads().events();
    session->downloads().start();
    session->enqueueDownloads(std::vector<std::string>{"t0"});
    ASSERT_TRUE(test::eventually([&] { return downloads() == Rows{"t0 paused"}; }, 20s));

    session->close();

    LibraryStore reopened(databasePath());
    EXPECT_EQ(tableRows(reopened, "SELECT state || '|' || coalesce(error, '') FROM downloads"),
              (Rows{"queued|"}));
}

// Releasing the session (sign-out, another account, quitting) waits for no artwork request: the
// sync's prefetch and a view's request end while the server still holds every one of them.
TEST_F(LibrarySessionTest, ReleasingTheSessionEndsEveryArtworkRequestAtOnce) {
    test::SyncRoutes catalogue(server);
    catalogue.addCatalogue(1, 3, 3);
    test::ArtRoute art(server);
    art.hold();
    open();
    session->sync().sync(false).get();
    ASSERT_TRUE(art.waitUntilHeld(3)) << "the prefetch of the three albums";
    // As the views' loaders do, the request holds the session; whichever of the two threads lets it
    // go last releases it.
    std::optional<fs::path> shown = fs::path("none yet");
    std::promise<void> viewEnded;
    std::jthread view([&, viewing = session]() mutable {
        shown = viewing->artwork().imageURL("art-x", 640);
        viewing.reset();
        viewEnded.set_value();
    });
    ASSERT_TRUE(art.waitUntilHeld(4));

    const std::weak_ptr<LibrarySession> watched = session;
    std::promise<void> closed;
    std::jthread releasing([&] {
        session->close();
        session.reset();
        closed.set_value();
    });
    // Well within the requests' own 20 s timeout: only the release ending them ends the wait this soon.
    const auto ended = [](std::promise<void>& end) {
        return end.get_future().wait_for(10s) == std::future_status::ready;
    };
    const bool endedHeld = ended(closed) && ended(viewEnded);
    art.releaseAll();
    releasing.join();
    view.join();

    EXPECT_TRUE(endedHeld);
    EXPECT_TRUE(watched.expired());
    EXPECT_EQ(shown, std::nullopt);
}

// The child's part of the crash below: opens the account that the parent prepared and moves its
// library to "Moved", held at the given step until the parent kills it.
void moveUntilKilled() {
    const fs::path base = test::CrashingChild::given("BASE");
    const std::string server = test::CrashingChild::given("SERVER");
    const std::string step = test::CrashingChild::given("STEP");
    const fs::path oldFile = base / "Music" / "Lyrelle" / "Ann" / "Ann/Blue/t1.flac";
    const fs::path newFile = base / "Moved" / "Ann/Blue/t1.flac";
    const auto holdAt = [](const fs::path& file) {
        return [file](const fs::path& path) {
            if (path == file) {
                test::CrashingChild::holdHere();
            }
        };
    };
    test::WatchedFileOps files;
    if (step == "copying") {
        files.beforeCopy = holdAt(newFile);
    } else {
        files.beforeRemove = holdAt(oldFile);
    }
    Connectivity connectivity;
    APIClient client{server, test::signedInStore(server), connectivity};
    const LibrarySession::Options options{
        .dataDirectory = base / "data", .musicFolder = base / "Music", .libraryFiles = &files};
    const auto session = LibrarySession::open(client, client.account().value(), options);
    session->moveLibrary(base / "Moved", {});
    ADD_FAILURE() << "the move ran past its step " << step;
}

// A move killed while it copies leaves the old folder in use; killed while it clears the old folder
// (one original deleted already), the new one. Either way the next launch opens a library folder
// that holds every download, so none is downloaded again.
TEST_F(LibrarySessionTest, AMoveKilledAtAnyStepLeavesOneCompleteLibrary) {
    if (test::CrashingChild::role() == "move") {
        moveUntilKilled();
        return;
    }
    for (const std::string step : {"copying", "clearing"}) {
        const fs::path folder = base / step;
        options.dataDirectory = folder / "data";
        options.musicFolder = folder / "Music";
        open();
        addTracks(3);
        for (const char* id : {"t0", "t1", "t2"}) {
            addDownloaded(id);
        }
        const fs::path oldRoot = session->storage().root();
        session->close();
        session.reset();

        test::CrashingChild child("move",
                                  {{"BASE", folder.string()}, {"SERVER", client.baseURL()}, {"STEP", step}});
        ASSERT_TRUE(child.awaitHeld()) << "the move never reached " << step;
        ASSERT_TRUE(child.kill());

        open();
        EXPECT_EQ(session->storage().root(), step == "copying" ? oldRoot : folder / "Moved");
        EXPECT_TRUE(session->storage().isRootAvailable()) << step;
        for (const char* id : {"t0", "t1", "t2"}) {
            EXPECT_TRUE(session->storage().localFileURL(session->store().track(id).value()))
                << step << " " << id;
        }
        session->close();
    }
}

// Whatever still holds the session after close reaches a closed store: nothing crashes and nothing
// is written, and a move, which would leave every download behind, is refused.
TEST_F(LibrarySessionTest, AfterCloseNothingIsWritten) {
    open();
    addTracks(2);
    addDownloaded("t0");
    session->close();

    session->pin(PinKind::album, "al0", std::vector<std::string>{"t1"});
    session->unpin(PinKind::album, "al0", std::vector<std::string>{"t0"});
    session->store().addPlay(PlayRecord{.id = "p1", .trackID = "t0", .listenedMs = 1000, .source = "local"});
    session->store().setValue("playback", "{}");
    session->analyzeLoudness(10);
    EXPECT_EQ(session->lyrics(Track{.id = "t0"}), std::nullopt);
    EXPECT_EQ(session->store().track("t0"), std::nullopt);
    EXPECT_THROW(session->moveLibrary(base / "Moved", {}), CancelledError);
    session.reset();

    LibraryStore reopened(databasePath());
    EXPECT_EQ(tableRows(reopened, "SELECT kind FROM pins"), Rows{});
    EXPECT_EQ(tableRows(reopened, "SELECT id FROM plays"), Rows{});
    EXPECT_EQ(tableRows(reopened, "SELECT asset_id FROM loudness"), Rows{});
    EXPECT_EQ(tableRows(reopened, "SELECT track_id || ' ' || state FROM downloads"), (Rows{"t0 done"}));
    EXPECT_EQ(reopened.value("playback"), std::nullopt);
    EXPECT_TRUE(fs::exists(defaultRoot() / "Ann/Blue/t0.flac"));
    EXPECT_FALSE(fs::exists(base / "Moved"));
    EXPECT_TRUE(server.requests().empty());
}

} // namespace
} // namespace lyrelle
