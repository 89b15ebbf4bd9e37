/*
 * Follows an account's session from opening to teardown: the library opens, the saved queue is
 * restored, syncs run on request, on a timer or on reconnection, and closing clears what the model
 * shows. The server double answers the requests, and tests hold or replace its routes to stop a
 * pass midway or make it fail. Results arrive through the event loop, so checks follow a wait; to
 * show that nothing more happens, a test turns the loop or waits for several periods. Some tests
 * open several sessions in turn over the same data folder, which is how stored state is seen to
 * survive.
 */
#include "Audio/PlaybackController.hpp"
#include "Base/Sha256.hpp"
#include "Library/LibraryStore.hpp"
#include "Model/DownloadNotifier.hpp"
#include "Model/NowPlayingBridge.hpp"
#include "Model/PrivateBusConnections.hpp"
#include "Model/SessionFixture.hpp"
#include "ServerDouble/StreamRoute.hpp"
#include "Session/LibrarySession.hpp"
#include "Storage/StorageManager.hpp"
#include "Support/AudioFixtures.hpp"

#include <QSignalSpy>
#include <fstream>
#include <iterator>

namespace lyrelle {
namespace {

using Phase = AppModel::Phase;
using namespace std::chrono_literals;

using SessionLifecycleTest = test::SessionFixture;

TEST_F(SessionLifecycleTest, OpeningReadsTheAccountThenSyncs) {
    openSynced();
    ASSERT_NE(model->session(), nullptr);
    EXPECT_EQ(model->session()->storage().root(), folder / "Music");
    // The stored credential holds an id and a role but no name, so this one came from the server.
    EXPECT_EQ(model->account()->displayName, "Ann") << "the refreshed account";
    EXPECT_FALSE(model->sessionExpired());
    EXPECT_TRUE(model->libraryRootAvailable());
    EXPECT_GE(syncRequests(), 1u);
    EXPECT_EQ(model->pendingChanges(), 0);
}

TEST_F(SessionLifecycleTest, ALibraryThatCannotOpenShowsWhyAndStaysSignedOut) {
    // A file where the data folder should be.
    std::ofstream(folder / "data") << "x";
    // Replaces the folder set by the fixture, and must do so before the session opens. A folder
    // cannot be made where a plain file already stands, so opening the library fails.
    defaults.setString(QStringLiteral("LyrelleDataDir"), QString::fromStdString((folder / "data").string()));
    build(std::make_unique<MemoryCredentialStore>(credential()));
    start();
    waitUntil([&] { return model->phase() == Phase::signedOut; }, "opening fails");
    ASSERT_TRUE(model->signInError().has_value());
    EXPECT_TRUE(
        model->signInError()->startsWith(QStringLiteral("Impossible d’ouvrir la bibliothèque locale : ")));
    EXPECT_GT(model->signInError()->size(), 44);
    // A failed opening must leave neither half behind: no session, and no account shown as if
    // signed in.
    EXPECT_EQ(model->session(), nullptr);
    EXPECT_FALSE(model->account().has_value());
}

// Each row writes a snapshot into the store of the session then open and opens a new one over the
// same folder, whose restore reads it back. The first sync, made once before the rows, supplies
// the tracks that the ids are looked up in.
TEST_F(SessionLifecycleTest, TheSavedQueueComesBackWithoutTheTracksThatVanished) {
    openSynced();
    struct Row {
        const char* name;
        PlaybackSnapshot saved;
        std::vector<std::string> restoredIDs;
        std::int64_t index;
        double position;
    };
    // Order, index and position survive when every id is found: t2, t0, t1 at 1 comes back on t0
    // at 42. When "gone" at index 1 has vanished, t0 and t2 remain but the saved position belonged
    // to no track left, so play would start at 0 in the first one. An index of 5 over two ids is
    // treated the same way.
    const Row rows[] = {
        {"all there, shuffled", {{"t2", "t0", "t1"}, 1, 42, true, "all"}, {"t2", "t0", "t1"}, 1, 42},
        {"the current one vanished", {{"t0", "gone", "t2"}, 1, 42, false, "one"}, {"t0", "t2"}, 0, 0},
        {"an index outside the ids", {{"t0", "t2"}, 5, 42, false, "off"}, {"t0", "t2"}, 0, 0},
        {"every track vanished", {{"gone", "lost"}, 0, 42, false, "off"}, {}, 0, 0},
    };
    for (const Row& row : rows) {
        model->session()->store().setValue(PlaybackSnapshot::storeKey, row.saved.text());
        openSession();
        std::vector<std::string> ids;
        for (const QueueItem& item : model->playback().queue().items()) {
            ids.push_back(item.track.id);
        }
        EXPECT_EQ(ids, row.restoredIDs) << row.name;
        EXPECT_FALSE(model->playback().isPlaying()) << row.name;
        // With no track left, only the empty queue is checked; the saved modes and position are
        // not compared.
        if (!ids.empty()) {
            const PlaybackSnapshot now = model->playback().snapshot();
            EXPECT_EQ(now.index, row.index) << row.name;
            EXPECT_EQ(now.position, row.position) << row.name;
            EXPECT_EQ(now.shuffle, row.saved.shuffle) << row.name;
            EXPECT_EQ(now.repeatMode, row.saved.repeatMode) << row.name;
            // What was restored counts as already saved, so a tick with no change has nothing to
            // write.
            EXPECT_EQ(model->lastSavedSnapshot(), now) << row.name;
        }
    }
}

// Between the installation of the session and its restore, the player's queue is still empty. A
// tick in that gap must not save this emptiness over t3 and t4.
TEST_F(SessionLifecycleTest, ATickBeforeTheRestoreNeverSavesOverTheStoredQueue) {
    openSynced();
    const PlaybackSnapshot saved{{"t3", "t4"}, 1, 12, false, "off"};
    model->session()->store().setValue(PlaybackSnapshot::storeKey, saved.text());

    // Built and started by hand rather than with openSession, which would run on to the ready
    // phase and past the gap this test needs.
    build(std::make_unique<MemoryCredentialStore>(credential()));
    start();
    work->runPending();                // the library opens
    QCoreApplication::processEvents(); // the session is installed; its restore is on its way
    model->tick();
    waitUntil([&] { return model->phase() == Phase::ready; }, "the session opens");
    // A second tick, after the restore, must leave the stored queue whole as well.
    model->tick();
    model->teardownSession();
    work->runPending(); // the session closes: every write it was given is done

    build();
    openSession();
    // Read through a newly opened session, so the values come from the store and not from the
    // memory of the model that ticked.
    EXPECT_EQ(model->playback().snapshot().trackIDs, saved.trackIDs);
    EXPECT_EQ(model->playback().snapshot().position, saved.position);
}

TEST_F(SessionLifecycleTest, NothingOfTheQueueOfAnAccountThatSignedOutIsShownOrSavedForTheNext) {
    openSynced();
    // Declared before the bridge, so it is destroyed after it and the connection stays open for as
    // long as the bridge lives.
    test::PrivateBusConnections bus;
    NowPlayingBridge bridge(*model, bus.connect(QStringLiteral("app")),
                            NowPlayingBridge::Options{.spoolDirectory = folder / "spool"});
    test::ManualResolver resolver;
    resolver.serve(model->playback());
    // This store belongs to the first account's session, so the reference is not used again once
    // sign-out begins.
    LibraryStore& first = model->session()->store();
    model->play(first.tracks(std::vector<std::string>{"t0", "t1"}), 0, false);
    model->playback().pause();
    // A position other than 0 gives the player, the store and the bridge something that could leak
    // into the next account.
    model->playback().seek(42);
    model->tick();
    waitUntil([&] { return first.value(PlaybackSnapshot::storeKey).has_value() && bridge.hasTrack(); },
              "the queue is saved and shown");

    model->signOut();
    waitUntil([&] { return model->phase() == Phase::signedOut; }, "signed out");
    EXPECT_TRUE(model->playback().queue().isEmpty());
    // With no snapshot remembered, the next account's first tick has nothing to compare with and
    // writes even an empty queue. The wait at the end of the test relies on that write.
    EXPECT_EQ(model->lastSavedSnapshot(), std::nullopt);
    EXPECT_FALSE(bridge.hasTrack());
    EXPECT_FALSE(bridge.metadata().contains(QStringLiteral("xesam:title")));

    // Another account opens; the tick saves what the player holds into its store.
    model->connectivity().setForcedOffline(true);
    model->openSession(Account{.id = "u2", .role = "listener"});
    waitUntil([&] { return model->phase() == Phase::ready; }, "the other account opens");
    LibraryStore& second = model->session()->store();
    model->tick();
    waitUntil([&] { return second.value(PlaybackSnapshot::storeKey).has_value(); }, "the tick saves");
    // A snapshot was written and it names no track, which is stronger than finding nothing saved:
    // t0 and t1 did not pass from one account to the other.
    EXPECT_EQ(PlaybackSnapshot::fromText(*second.value(PlaybackSnapshot::storeKey)).trackIDs,
              std::vector<std::string>{});
}

TEST_F(SessionLifecycleTest, AnUnreachableServerAtOpeningWaitsForTheConnection) {
    // Set in the defaults before the model is built, so the session is offline from its first
    // moment and neither checks its account nor syncs.
    defaults.setFlag(QStringLiteral("forcedOffline"), true);
    openSession();
    EXPECT_EQ(model->phase(), Phase::ready);
    model->performSync(false);
    EXPECT_FALSE(model->syncing());
    EXPECT_EQ(syncRequests(), 0u);
    EXPECT_TRUE(server.requestsTo("/api/v1/auth/session").empty());

    // The preference and the live connection are set separately. No sync is requested after this,
    // so the one awaited below is started by the reconnection itself.
    model->settings().setForcedOffline(false);
    model->connectivity().setForcedOffline(false);
    waitUntil([&] { return model->lastSync().has_value() && !model->syncing(); }, "the reconnection syncs");
    // The account check skipped at opening is made now, and once.
    EXPECT_EQ(server.requestsTo("/api/v1/auth/session").size(), 1u);
}

// Each row sets up one reason to refuse a sync, asks for one, and undoes the setup so that the
// next row meets its own reason alone.
TEST_F(SessionLifecycleTest, ASyncThatCannotRunChangesNothing) {
    openSynced();
    struct Row {
        const char* name;
        std::function<void()> arrange;
        std::function<void()> undo;
    };
    const Row rows[] = {
        {"a sync runs",
         [&] {
             // The held answer keeps this pass running, so the request made in the loop meets a
             // sync already in progress.
             routes.hold(test::SyncRoutes::syncPath);
             model->performSync(false);
             ASSERT_TRUE(routes.waitUntilHeld(1));
         },
         [&] {
             routes.release();
             waitUntil([&] { return !model->syncing(); }, "the held pass ends");
         }},
        {"offline", [&] { model->connectivity().setForcedOffline(true); },
         [&] { model->connectivity().setForcedOffline(false); }},
        {"the session expired", [&] { model->setSessionExpired(true); },
         [&] { model->setSessionExpired(false); }},
    };
    for (const Row& row : rows) {
        row.arrange();
        // The count and the spies start after the arrangement, so requests and signals caused by
        // the setup itself are left out.
        const std::size_t requests = syncRequests();
        QSignalSpy syncing(model.get(), &AppModel::syncingChanged);
        QSignalSpy pending(model.get(), &AppModel::pendingChangesChanged);
        model->performSync(true);
        // Gives anything that the refused request might have queued a chance to run before the
        // counts are read.
        QCoreApplication::processEvents();
        EXPECT_EQ(syncing.count(), 0) << row.name;
        EXPECT_EQ(pending.count(), 0) << row.name;
        EXPECT_EQ(syncRequests(), requests) << row.name;
        row.undo();
    }
}

TEST_F(SessionLifecycleTest, ARefusedSessionExpiresSilentlyAndOtherFailuresShowOneToast) {
    openSynced();
    struct Row {
        const char* name;
        test::Answer answer;
        bool expired;
        QList<QString> toasts;
    };
    // A server error shows the server's own message behind a fixed opening. A 401 sets the expired
    // flag instead and shows no toast. It has to be the last row, because the flag stays set and
    // the checks after the loop depend on it.
    const Row rows[] = {
        {"server error",
         test::Answer::envelope(500, "boom", "Le serveur a échoué."),
         false,
         {QStringLiteral("Synchronisation impossible : Le serveur a échoué.")}},
        {"refused session", test::Answer::envelope(401, "unauthenticated", std::nullopt), true, {}},
    };
    for (const Row& row : rows) {
        // Replaces the answer of the sync route for this pass.
        server.on("GET", std::string(test::SyncRoutes::syncPath), row.answer);
        model->setToasts({});
        model->performSync(false);
        waitUntil([&] { return !model->syncing(); }, row.name);
        EXPECT_EQ(model->sessionExpired(), row.expired) << row.name;
        QList<QString> texts;
        for (const Toast& toast : model->toasts()) {
            texts.append(toast.text);
        }
        EXPECT_EQ(texts, row.toasts) << row.name;
    }
    const std::size_t requests = syncRequests();
    model->performSync(false);
    EXPECT_FALSE(model->syncing()) << "an expired session does not sync";
    EXPECT_EQ(syncRequests(), requests);
}

// The cached file holds 1000 bytes: far below 2 GB, but above 1e-9 GB, which is about one byte.
// The last two rows share that tiny limit, so the outcome of the sync alone explains why the file
// goes in one and stays in the other.
TEST_F(SessionLifecycleTest, OnlyASuccessfulSyncTrimsTheStreamCache) {
    openSynced();
    const std::filesystem::path cached =
        model->session()->storage().streamCacheDirectory() / "t0.asset-t0.audio";
    struct Row {
        const char* name;
        double limitGB;
        bool failing;
        bool kept;
    };
    // The failing row goes last: it replaces the catalogue's route.
    const Row rows[] = {
        {"under 2.0 GB", 2.0, false, true},
        {"over a limit of about a byte", 1e-9, false, false},
        {"a failed sync", 1e-9, true, true},
    };
    for (const Row& row : rows) {
        // Written anew for each row, since the row before may have trimmed it.
        std::ofstream(cached) << std::string(1000, 'a');
        model->settings().setStreamCacheLimitGB(row.limitGB);
        if (row.failing) {
            server.on("GET", std::string(test::SyncRoutes::syncPath),
                      test::Answer::envelope(500, "boom", "non"));
        }
        model->performSync(false);
        waitUntil([&] { return !model->syncing(); }, row.name);
        EXPECT_EQ(std::filesystem::exists(cached), row.kept) << row.name;
    }
}

// The first change starts a pass at once and raises the revision by 1. The ten that follow arrive
// before that pass has made way for another, so they are merged into a single one and the revision
// stops at 2 above its start, not at 11.
TEST_F(SessionLifecycleTest, ABurstOfStoreChangesDuringAPassMakesOneMorePass) {
    // Offline, nothing but the test writes to the store.
    defaults.setFlag(QStringLiteral("forcedOffline"), true);
    openSession();
    LibraryStore& store = model->session()->store();
    const qint64 before = model->libraryRevision();
    store.notifyChanged();
    waitUntil([&] { return model->libraryRevision() == before + 1; }, "the first pass starts");
    for (int i = 0; i < 10; ++i) {
        store.notifyChanged();
    }
    waitUntil([&] { return model->libraryRevision() == before + 2; }, "one more pass");
    // Long enough for any further pass to have started.
    QSignalSpy revisions(model.get(), &AppModel::libraryRevisionChanged);
    // Up to 8 times 60 ms, or 480 ms. The wait returns early if the revision changes, and the
    // check below then fails.
    revisions.wait(int(timings.storeChangePause.count()) * 8);
    EXPECT_EQ(model->libraryRevision(), before + 2);
}

// Both notices are stored before the one change is announced, so a single pass has to take them
// both and show them in the order they were added.
TEST_F(SessionLifecycleTest, NoticesTakenInOnePassShowAsOrdinaryToasts) {
    defaults.setFlag(QStringLiteral("forcedOffline"), true);
    openSession();
    LibraryStore& store = model->session()->store();
    store.addNotice("Première note.");
    store.addNotice("Seconde note.");
    store.notifyChanged();
    waitUntil([&] { return model->toasts().size() == 2; }, "the notices show");
    EXPECT_EQ(model->toasts()[0].text, QStringLiteral("Première note."));
    EXPECT_EQ(model->toasts()[1].text, QStringLiteral("Seconde note."));
    EXPECT_FALSE(model->toasts()[0].isError);
}

// A pass emits syncingChanged twice, when it starts and when it ends. Three requests in a row must
// therefore give 2 signals, where three separate passes would give 6.
TEST_F(SessionLifecycleTest, RequestsWithinTheDebounceMakeOnePass) {
    openSynced();
    QSignalSpy syncing(model.get(), &AppModel::syncingChanged);
    model->scheduleSync();
    model->scheduleSync();
    model->scheduleSync();
    EXPECT_EQ(syncing.count(), 0) << "nothing before the debounce";
    waitUntil([&] { return syncing.count() == 2; }, "one pass runs and ends");
    // Four debounce periods, 600 ms, are enough for a second pass to show itself by its first
    // signal.
    syncing.wait(int(timings.syncDebounce.count()) * 4);
    EXPECT_EQ(syncing.count(), 2) << "and only one";
}

TEST_F(SessionLifecycleTest, ThePeriodicSyncRunsUntilTheSessionEnds) {
    // Set before the session opens, because the model is built with these timings.
    timings.periodicSync = 100ms;
    openSynced();
    QSignalSpy syncing(model.get(), &AppModel::syncingChanged);
    // The spy starts with no sync running, so four signals are two full passes, each with a start
    // and an end.
    waitUntil([&] { return syncing.count() >= 4; }, "two periodic passes");
    waitUntil([&] { return !model->syncing(); }, "the pass ends");
    model->teardownSession();
    work->runPending();
    // Counted once the session has closed; five more periods of 100 ms must then add no request.
    const std::size_t requests = syncRequests();
    syncing.wait(int(timings.periodicSync.count()) * 5);
    EXPECT_EQ(syncRequests(), requests);
}

TEST_F(SessionLifecycleTest, TeardownEndsTheRunningPassWithoutALateWrite) {
    openSynced();
    // The path and the selection are moved off their initial values first, so that the checks
    // after teardown show a real reset.
    model->navigate(Route{Route::Kind::album, QStringLiteral("al0")});
    model->setSelection(SidebarItem{SidebarItem::Kind::albums, {}});
    routes.hold(test::SyncRoutes::syncPath);
    model->performSync(false);
    ASSERT_TRUE(routes.waitUntilHeld(1));
    // Held weakly, so the test itself does not keep the session alive and can see whether anything
    // else does.
    const std::weak_ptr<LibrarySession> session = model->session();

    model->teardownSession();
    EXPECT_EQ(model->session(), nullptr);
    EXPECT_FALSE(model->syncing());
    EXPECT_FALSE(model->account().has_value());
    EXPECT_TRUE(model->playlists().empty());
    EXPECT_TRUE(model->path().isEmpty());
    EXPECT_EQ(model->selection(), SidebarItem{});

    // These spies start after teardown, so its own signals do not count and only those of the
    // interrupted pass would.
    QSignalSpy lastSync(model.get(), &AppModel::lastSyncChanged);
    QSignalSpy syncing(model.get(), &AppModel::syncingChanged);
    QSignalSpy toasts(model.get(), &AppModel::toastsChanged);
    // Released before the pending work runs: closing waits for the workers, and one of them is
    // still waiting for this answer.
    routes.release();
    work->runPending(); // closes the session and drains its workers
    QCoreApplication::processEvents();
    EXPECT_TRUE(session.expired()) << "nothing keeps the closed session";
    // Counts cannot be negative, so a sum of 0 means that none of the three signals came.
    EXPECT_EQ(lastSync.count() + syncing.count() + toasts.count(), 0);
}

TEST_F(SessionLifecycleTest, ADownloadGivenUpShowsItsReasonAsAnErrorToast) {
    openSynced();
    // The server has no stream route: the file is missing, and that is given up at once.
    const std::vector<std::string> ids{"t0"};
    model->session()->enqueueDownloads(ids);
    waitUntil([&] { return !model->toasts().isEmpty(); }, "the failure shows");
    EXPECT_EQ(model->toasts().first().text,
              QStringLiteral("Téléchargement : Ce titre n’est plus disponible sur le serveur."));
    EXPECT_TRUE(model->toasts().first().isError);
    // Once given up, the download no longer counts as active.
    EXPECT_EQ(model->activeDownloads(), 0);
}

// Counts the times the user is told that the downloads ran dry.
struct CountingNotifier : DownloadNotifier {
    // The argument is ignored, since the rows compare only how often the user was told.
    void notifyDownloadsFinished(std::int64_t) override { ++calls; }
    int calls = 0;
};

TEST_F(SessionLifecycleTest, DownloadsRunningDryNotifyAndMeasureAsTheSettingsSay) {
    struct Row {
        const char* name;
        std::string trackID;
        bool notifyDownloads;
        bool normalize;
        int notified;
        bool measured;
    };
    // Each row turns on one setting alone. Its effect then marks the end of the downloads, and the
    // absence of the other effect can be checked at the same moment.
    const Row rows[] = {
        {"notify only", "t0", true, false, 1, false},
        {"normalize only", "t1", false, true, 0, true},
    };
    // Each row downloads a track of its own, served as a real file its catalogue row describes.
    const test::AudioFixture audio =
        test::makeAudioFixture(folder / "served", {.format = test::FixtureFormat::flac16});
    std::ifstream file(audio.path, std::ios::binary);
    // The empty braces make the default iterator, which marks the end of the stream, so the whole
    // file is read.
    const std::string bytes{std::istreambuf_iterator<char>(file), {}};
    std::vector<std::unique_ptr<test::StreamRoute>> streams;
    for (const Row& row : rows) {
        // The catalogue must give the hash and size of the bytes really served, and must do so
        // before the first sync copies it into the store.
        routes.setFile(row.trackID, sha256(audio.path), bytes.size());
        // Kept in the vector so that every route lives beyond this loop, until the downloads have
        // used it.
        streams.push_back(std::make_unique<test::StreamRoute>(server, "/api/v1/stream/", row.trackID, bytes,
                                                              "\"asset-" + row.trackID + "\""));
    }
    auto counting = std::make_unique<CountingNotifier>();
    // Taken before ownership moves to the fixture. The object stays where it is, so the count can
    // still be read through this reference. The notifier has to be in place before openSynced
    // builds the model.
    const CountingNotifier& told = *counting;
    notifier = std::move(counting);
    openSynced();

    for (const Row& row : rows) {
        // The counter runs across the rows, so each one measures the difference from its own
        // start.
        const int toldBefore = told.calls;
        model->settings().setNotifyDownloads(row.notifyDownloads);
        model->settings().setNormalize(row.normalize);
        LibraryStore& store = model->session()->store();
        const std::string assetID = "asset-" + row.trackID;
        model->session()->enqueueDownloads(std::vector<std::string>{row.trackID});
        // Either effect shows that the queue ran dry; the other setting is off, so nothing comes later.
        waitUntil([&] { return told.calls > toldBefore || store.loudness(assetID).has_value(); }, row.name);
        EXPECT_EQ(told.calls - toldBefore, row.notified) << row.name;
        EXPECT_EQ(store.loudness(assetID).has_value(), row.measured) << row.name;
        EXPECT_TRUE(model->toasts().isEmpty()) << row.name;
    }
}

TEST_F(SessionLifecycleTest, AnAnalysisAskedForMeasuresTheDownloadsLeftUnmeasured) {
    const test::AudioFixture audio =
        test::makeAudioFixture(folder / "served", {.format = test::FixtureFormat::flac16});
    std::ifstream file(audio.path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), {}};
    routes.setFile("t0", sha256(audio.path), bytes.size());
    // A local of the test, so the route is there for the whole of the download.
    const test::StreamRoute stream(server, "/api/v1/stream/", "t0", bytes, "\"asset-t0\"");
    build();
    model->analyzeLoudness(500); // no session: nothing to do
    openSynced();
    LibraryStore& store = model->session()->store();
    model->session()->enqueueDownloads(std::vector<std::string>{"t0"});
    // Being listed here means both that the file is stored and that the download did not measure
    // it, which leaves the work to the request below.
    waitUntil([&] { return store.downloadedAssetsWithoutLoudness(10).size() == 1; }, "the download ends");

    model->analyzeLoudness(500);
    waitUntil([&] { return store.loudness("asset-t0").has_value(); }, "the file is measured");
}

// Both playlists are synced first, then changed on the server and renamed in the store, so each
// side differs from the last state they shared. The next pass finds two conflicts but must show
// one toast.
TEST_F(SessionLifecycleTest, APassWithConflictsShowsTheConflictToastOnce) {
    routes.putPlaylist("pl1", "Soirée", {"t0", "t1"});
    routes.putPlaylist("pl2", "Matin", {"t2"});
    openSynced();
    // Renamed here and changed elsewhere: two conflicts in one pass.
    routes.putPlaylist("pl1", "Soirée dansante", {"t0"});
    routes.putPlaylist("pl2", "Matin calme", {"t2"});
    model->session()->store().renamePlaylist("pl1", "Nuit");
    model->session()->store().renamePlaylist("pl2", "Aube");
    const QString conflict =
        QStringLiteral("Une liste modifiée ici et ailleurs a été conservée en deux versions.");
    // Clears whatever was shown so far, so that the count concerns this pass alone.
    model->setToasts({});
    model->performSync(false);
    waitUntil([&] { return !model->syncing(); }, "the pass ends");
    const auto shown = std::count_if(model->toasts().begin(), model->toasts().end(),
                                     [&](const Toast& toast) { return toast.text == conflict; });
    EXPECT_EQ(shown, 1);
    // Nothing is left to send: the pass has settled both conflicts, not merely reported them.
    EXPECT_EQ(model->pendingChanges(), 0);
}

} // namespace
} // namespace lyrelle
