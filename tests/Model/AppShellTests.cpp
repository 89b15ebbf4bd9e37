/*
 * Exercises the application shell on a test model: opening files before and after start-up, the
 * dock menu, quitting, and the reaction to a wake. Where other processes matter, a private D-Bus
 * bus carries the traffic, and each named connection on it plays one of them, such as a second
 * launch or the login manager. The tests connect the signals of SingleInstance and SleepWatcher to
 * the shell themselves, so they cover the path from a bus message to the shell's effect on the
 * model. One fixture starts signed out, the other with an open, synced session.
 */
#include "Audio/PlaybackController.hpp"
#include "Library/LibraryStore.hpp"
#include "Model/AppShell.hpp"
#include "Model/ModelFixture.hpp"
#include "Model/PrivateBusConnections.hpp"
#include "Model/SessionFixture.hpp"
#include "Model/SingleInstance.hpp"
#include "Model/SleepWatcher.hpp"
#include "ServerDouble/StreamRoute.hpp"
#include "Session/LibrarySession.hpp"

#include <QDBusMessage>
#include <QSignalSpy>

namespace lyrelle {
namespace {

using namespace std::chrono_literals;
using Action = DockMenuItem::Action;

// Builds a file URL under /music/. The shell under test just passes URLs on to a recorder, so no
// such file has to exist.
QUrl file(const char* name) {
    return QUrl::fromLocalFile(QStringLiteral("/music/") + QString::fromLatin1(name));
}

// A shell over a model without a stored credential (start-up ends signed out) whose file opening
// records what it is handed.
class AppShellTest : public test::ModelFixture {
protected:
    AppShellTest() {
        // The shell is built on *model, so the model has to exist first. start() is left to the
        // tests, which lets them act while the shell is still launching.
        build();
        shell =
            std::make_unique<AppShell>(*model, [this](const QList<QUrl>& files) { opened.append(files); });
    }

    // Holds one entry per call of the opener, so grouping shows: {{a, b, c}} is one call with
    // three files, {{a}, {b}, {c}} would be three calls. Declared before the shell, it outlives
    // it, as the opener appends to it.
    QList<QList<QUrl>> opened;
    std::unique_ptr<AppShell> shell;
};

TEST_F(AppShellTest, FilesBeforeStartUpEndsWaitThenGoTogetherInArrivalOrder) {
    test::PrivateBusConnections bus;
    const QString name = QStringLiteral("app.lyrelle.Tests");
    // The first instance to take the name is the primary one. The second one below uses the same
    // name on another connection and therefore has to hand its files over.
    SingleInstance running(bus.connect(QStringLiteral("running")), name);
    ASSERT_TRUE(running.isPrimary());
    QObject::connect(&running, &SingleInstance::filesOpened, shell.get(), &AppShell::openFiles);

    shell->openFiles({file("a.flac")});
    // A second launch with two files hands them over and is told they were taken.
    SingleInstance second(bus.connect(QStringLiteral("second")), name);
    EXPECT_FALSE(second.isPrimary());
    EXPECT_TRUE(second.handOver({file("b.flac"), file("c d.mp3")}));
    EXPECT_TRUE(opened.isEmpty()) << "nothing opens while launching";
    // One file opened directly and two handed over. Nothing waits here: the files must have
    // reached the shell by the time handOver returns.
    EXPECT_EQ(shell->pendingFiles().size(), 3);

    start();
    ASSERT_EQ(model->phase(), AppModel::Phase::signedOut);
    // A single inner list: the three waiting files arrive in one call, not one call per source.
    EXPECT_EQ(opened, (QList<QList<QUrl>>{{file("a.flac"), file("b.flac"), file("c d.mp3")}}));
    EXPECT_TRUE(shell->pendingFiles().isEmpty());

    // Once started, on the welcome screen too, files open at once.
    EXPECT_TRUE(second.handOver({file("e.flac")}));
    EXPECT_EQ(opened.last(), QList<QUrl>{file("e.flac")});
}

TEST_F(AppShellTest, ALaunchWithoutFilesOnlyActivatesTheRunningInstance) {
    test::PrivateBusConnections bus;
    const QString name = QStringLiteral("app.lyrelle.Tests");
    SingleInstance running(bus.connect(QStringLiteral("running")), name);
    QSignalSpy activated(&running, &SingleInstance::activated);
    QSignalSpy files(&running, &SingleInstance::filesOpened);

    // An empty hand-over still succeeds, since activating the running instance is a request of its
    // own. The check of `files` at the end covers this call as well.
    EXPECT_TRUE(SingleInstance(bus.connect(QStringLiteral("second")), name).handOver({}));
    EXPECT_EQ(activated.count(), 1);
    // What is not a local file is no file to play.
    QDBusMessage open =
        QDBusMessage::createMethodCall(name, SingleInstance::objectPath(name),
                                       QStringLiteral("org.freedesktop.Application"), QStringLiteral("Open"));
    // Open takes a list of URIs and a map of platform data, so the empty map is needed for the
    // signature to match.
    open << QStringList{QStringLiteral("https://example.org/a.flac")} << QVariantMap();
    QDBusConnection other = bus.connect(QStringLiteral("other"));
    // BlockWithGui keeps the event loop turning during the call. The instance that must answer
    // lives in this same thread, so a plain blocking call would hold up its own reply. An address
    // that is skipped still gets a normal reply, not an error.
    EXPECT_EQ(other.call(open, QDBus::BlockWithGui).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(files.count(), 0);
}

TEST_F(AppShellTest, TheMenuShowsThePlayerOnlyWithATrackAndDrivesIt) {
    EXPECT_TRUE(shell->dockMenu().empty()) << "nothing loaded";

    test::ManualResolver resolver;
    resolver.serve(model->playback());
    std::vector<Track> tracks(2);
    tracks[0].id = "t1", tracks[0].title = "Premier", tracks[0].artistName = "Ann";
    tracks[1].id = "t2", tracks[1].title = "Second", tracks[1].artistName = "Bob";
    model->playback().play(tracks, 0, false);
    model->playback().pause();
    // The order matters to the checks below: index 0 holds title and artist and has no action,
    // index 1 is a default-made item, and index 2 is the toggle. While paused the toggle offers
    // "Lecture"; once playing, it offers "Pause".
    const std::vector<DockMenuItem> paused{
        {QStringLiteral("Premier — Ann"), Action::none, false},
        {},
        {QStringLiteral("Lecture"), Action::toggle},
        {QStringLiteral("Suivant"), Action::next},
        {QStringLiteral("Précédent"), Action::previous},
    };
    EXPECT_EQ(shell->dockMenu(), paused);

    shell->perform(Action::toggle);
    EXPECT_TRUE(model->playback().isPlaying());
    EXPECT_EQ(shell->dockMenu()[2].title, QStringLiteral("Pause"));
    shell->perform(Action::next);
    EXPECT_EQ(shell->dockMenu()[0].title, QStringLiteral("Second — Bob"));
    shell->perform(Action::previous);
    EXPECT_EQ(model->playback().currentTrack()->id, "t1");
}

TEST_F(AppShellTest, QuittingSignedOutIsImmediate) {
    start();
    // The spy has to be in place before quit(), because the signal is expected before that call
    // returns.
    QSignalSpy ready(shell.get(), &AppShell::readyToQuit);
    shell->quit();
    EXPECT_EQ(ready.count(), 1);
    shell->quit();
    EXPECT_EQ(ready.count(), 1) << "one quit at a time";
}

TEST(SleepWatcherTest, WithoutTheLoginManagerASuspendedClockJumpIsAWake) {
    test::PrivateBusConnections bus;
    // The watcher reads the clocks through a lambda that captures this variable by reference, so
    // assigning to it moves time. The long clockCheck leaves the checks to the direct calls below.
    SleepWatcher::Clocks clocks{100s, 100s};
    SleepWatcher watcher(
        bus.connect(QStringLiteral("app")),
        SleepWatcher::Options{.clockCheck = 1h, .sleepThreshold = 5s, .clocks = [&] { return clocks; }});
    // Nobody owns the login manager's name on this private bus, so the watcher has to rely on its
    // clocks.
    EXPECT_FALSE(watcher.followsLoginManager());
    QSignalSpy woke(&watcher, &SleepWatcher::woke);

    clocks = {110s, 109s}; // awake: both clocks ran
    watcher.checkClocks();
    clocks = {140s, 112s}; // 27 s suspended
    watcher.checkClocks();
    // Both clocks advance by 1 s, so no new wake. This shows that each check compares with the
    // previous one: measured from the start, the gap would still be 28 s (41 s against 13 s),
    // above the 5 s threshold, and would count again.
    clocks = {141s, 113s};
    watcher.checkClocks();
    EXPECT_EQ(woke.count(), 1);
}

// A model with an open session and a shell over it; its file opening is not used.
class AppShellSessionTest : public test::SessionFixture {
protected:
    void openWithShell() {
        openSynced();
        shell = std::make_unique<AppShell>(
            *model, [](const QList<QUrl>&) {}, 20s);
    }

    std::unique_ptr<AppShell> shell;
};

TEST_F(AppShellSessionTest, AWakeListsTheDevicesAgainAndSyncsOnlyWhenOnline) {
    openWithShell();
    test::PrivateBusConnections bus;
    // The login manager, played by the test on its own connection.
    QDBusConnection login = bus.connect(QStringLiteral("login"));
    // The name must be owned before the watcher is built, because the watcher is asked right after
    // construction whether it follows the login manager.
    ASSERT_TRUE(login.registerService(QStringLiteral("org.freedesktop.login1")));
    SleepWatcher watcher(bus.connect(QStringLiteral("app")), SleepWatcher::Options{});
    ASSERT_TRUE(watcher.followsLoginManager());
    QObject::connect(&watcher, &SleepWatcher::woke, shell.get(), &AppShell::wake);
    // PrepareForSleep carries true just before the system sleeps and false once it is awake again,
    // so a full cycle takes two signals.
    const auto sleep = [&](bool sleeping) {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                         QStringLiteral("org.freedesktop.login1.Manager"),
                                                         QStringLiteral("PrepareForSleep"));
        signal << sleeping;
        login.send(signal);
    };

    struct Row {
        const char* name;
        bool online;
        std::size_t syncs;
    };
    // Online first: coming back online syncs by itself.
    for (const Row& row : {Row{"online", true, 1}, Row{"offline", false, 0}}) {
        model->connectivity().setForcedOffline(!row.online);
        const std::size_t syncsBefore = syncRequests();
        // The id differs between the rows because the online row adds a sync: if the count was 1
        // before the first row, the ids are 41 and 42. No change is reported for the new device,
        // so the model can learn of it just from the wake.
        outputs->devices.push_back(
            test::ModelFixture::device(40 + std::uint32_t(syncsBefore), row.name, 48000, false));
        sleep(true);
        sleep(false);
        waitUntil([&] { return model->outputDevices().size() == outputs->devices.size(); }, row.name);
        if (row.syncs > 0) {
            // Waiting for the sync to finish as well keeps it from running on into the next row,
            // which forces the model offline.
            waitUntil([&] { return syncRequests() > syncsBefore && !model->syncing(); }, row.name);
        }
        EXPECT_EQ(syncRequests() - syncsBefore, row.syncs) << row.name;
    }
}

TEST_F(AppShellSessionTest, QuittingStopsTheDownloadsAndLeavesNoRowDownloading) {
    const std::string bytes(64 * 1024, 'x');
    // The body stops part-way until the end of the test: the digest is never checked.
    routes.setFile("t0", std::string(64, '0'), bytes.size());
    test::StreamRoute stream(server, "/api/v1/stream/", "t0", bytes, "\"asset-t0\"");
    // 1024 of the 65536 bytes are sent before the transfer stands still, which keeps the
    // download's row in the downloading state until the shell quits.
    stream.always({.holdAfter = 1024});
    openWithShell();
    model->session()->enqueueDownloads(std::vector<std::string>{"t0"});
    ASSERT_TRUE(stream.waitUntilHeld());
    LibraryStore& store = model->session()->store();
    ASSERT_EQ(store.download("t0")->state, DownloadState::downloading);

    QSignalSpy ready(shell.get(), &AppShell::readyToQuit);
    shell->quit();
    // With a download under way, quitting may take several turns of the event loop, so the signal
    // is awaited here instead of being expected at once as in the signed-out case.
    ASSERT_TRUE(test::spinUntil([&] { return ready.count() == 1; }));
    EXPECT_EQ(store.download("t0")->state, DownloadState::queued) << "back in the queue for the next start";
}

} // namespace
} // namespace lyrelle
