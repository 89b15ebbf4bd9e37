/*
 * Covers the model from launch to its regular tick: which stored credential opens an account,
 * where the data folder lies, how changes of network and audio output arrive, and when the tick
 * sets the device's sample rate or saves the playback position. Background work waits in a queue
 * that the test runs by hand, and results come back through Qt's event loop, so both must run
 * before an assertion. No library session opens here, which is why a confirmed account stays in
 * the launching phase. The tick tests add a player whose track lookups and engine events the test
 * supplies.
 */
#include "Audio/PlaybackController.hpp"
#include "Model/ModelFixture.hpp"
#include "Server/APIClient.hpp"
#include "Server/FileCredentialStore.hpp"
#include "ServerDouble/AuthRoutes.hpp"

#include <QDir>
#include <QSignalSpy>
#include <QStandardPaths>

namespace lyrelle {
namespace {

using Phase = AppModel::Phase;

class StartupTest : public test::ModelFixture {
protected:
    // Without a URL the credential belongs to the server double; giving one makes it another
    // server's, which the model must not use.
    Credential credential(std::string accountID, std::string serverURL = {}) const {
        return Credential{.serverURL = serverURL.empty() ? server.baseURL() : serverURL,
                          .sessionToken = "sess-1",
                          .csrfToken = "csrf-1",
                          .account = Account{.id = std::move(accountID), .role = "listener"},
                          .expiresAt = std::nullopt};
    }
    std::unique_ptr<CredentialStore> storeHolding(const Credential& stored) const {
        return std::make_unique<MemoryCredentialStore>(stored);
    }
};

TEST_F(StartupTest, WithoutAUsableCredentialEndsSignedOut) {
    struct Row {
        const char* name;
        std::optional<Credential> stored;
    };
    const Row rows[] = {
        {"nothing stored", std::nullopt},
        {"an account the server has not confirmed", credential("")},
        {"another server's credential", credential("u1", "https://other.example.org/")},
    };
    for (const Row& row : rows) {
        build(std::make_unique<MemoryCredentialStore>(row.stored));
        // Set up between build and start, so it sees each change from the launch on. One signal in
        // all means no other phase shows on the way to signed out.
        QSignalSpy phases(model.get(), &AppModel::phaseChanged);
        model->start();
        EXPECT_EQ(model->phase(), Phase::launching) << "the credential loads off the main thread";
        // Runs the queued credential load; the event loop on the next line then delivers its
        // result to the model.
        work->runPending();
        QCoreApplication::processEvents();
        EXPECT_EQ(model->phase(), Phase::signedOut) << row.name;
        EXPECT_EQ(phases.count(), 1) << row.name;
    }
}

TEST_F(StartupTest, AConfirmedAccountIsHandedOnToOpenItsLibrary) {
    build(storeHolding(credential("u1")));
    start();
    ASSERT_NE(model->api(), nullptr);
    EXPECT_EQ(model->api()->currentCredential(), credential("u1"));
    EXPECT_EQ(model->phase(), Phase::launching) << "the library session opens it";
}

TEST_F(StartupTest, TheDataFolderComesFromLyrelleDataDirInEveryBuild) {
    const QString home = QDir::homePath();
    const std::filesystem::path standard =
        std::filesystem::path(
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString()) /
        (AppModel::isDebugBuild ? "Lyrelle Debug" : "Lyrelle");
    // A lone "~" and a leading "~/" stand for the home folder. "~other/x" is another user's home
    // in a shell, but here it is kept as written, like an absolute path.
    const std::pair<std::optional<QString>, std::filesystem::path> rows[] = {
        {std::nullopt, standard},
        {QStringLiteral("~"), home.toStdString()},
        {QStringLiteral("~/Données Lyrelle"), (home + QStringLiteral("/Données Lyrelle")).toStdString()},
        {QStringLiteral("/srv/lyrelle"), "/srv/lyrelle"},
        {QStringLiteral("~other/x"), "~other/x"},
    };
    for (const auto& [configured, expected] : rows) {
        if (configured) {
            defaults.setString(QStringLiteral("LyrelleDataDir"), *configured);
        } else {
            // Removes the key, so that the default folder is tested with no value left from an
            // earlier row.
            settings.remove(QStringLiteral("LyrelleDataDir"));
        }
        EXPECT_EQ(AppModel::dataDirectory(defaults), expected);
    }
}

TEST_F(StartupTest, ADebugBuildWithADataFolderKeepsItsSessionInTheDevelopmentFile) {
#ifndef LYRELLE_DEBUG_BUILD
    GTEST_SKIP() << "the development file exists in debug builds only";
#else
    defaults.setString(QStringLiteral("LyrelleDataDir"), QString::fromStdString((folder / "data").string()));
    // Written through a store of its own before the model's is made, so the test also proves that
    // makeCredentialStore picks this very path under the data folder.
    FileCredentialStore(folder / "data" / "dev-session.json").save(credential("u1"));

    build(AppModel::makeCredentialStore(defaults));
    start();
    EXPECT_EQ(model->api()->currentCredential(), credential("u1"));

    FileCredentialStore(folder / "data" / "dev-session.json").save(credential(""));
    build(AppModel::makeCredentialStore(defaults));
    start();
    EXPECT_EQ(model->phase(), Phase::signedOut);
#endif
}

TEST_F(StartupTest, ADebugBuildConfirmsADevelopmentTokenWithTheServer) {
    // GTEST_SKIP returns from the test, so the rest runs in debug builds alone, though it compiles
    // in both.
    if constexpr (!AppModel::isDebugBuild) {
        GTEST_SKIP() << "only a debug build reads LyrelleDevToken";
    }
    test::AuthRoutes auth(server);
    auth.addSession("dev-token", "csrf-dev");
    defaults.setString(QStringLiteral("LyrelleDevToken"), QStringLiteral("dev-token"));
    build();
    start();
    ASSERT_TRUE(model->api()->account());
    EXPECT_EQ(model->api()->account()->id, "u1") << "the server's account replaces the placeholder";
    EXPECT_EQ(model->phase(), Phase::launching);

    // A token the server does not know leaves the placeholder: signed out, the session expired.
    defaults.setString(QStringLiteral("LyrelleDevToken"), QStringLiteral("stale-token"));
    build();
    start();
    QCoreApplication::processEvents();
    EXPECT_EQ(model->phase(), Phase::signedOut);
    EXPECT_TRUE(model->sessionExpired());
}

TEST_F(StartupTest, TheOnlineStateFollowsConnectivity) {
    build();
    start();
    QSignalSpy online(model.get(), &AppModel::isOnlineChanged);
    path->report(false);
    // wait() runs the event loop until a new signal or 10 seconds, and returns false on time-out.
    // The ASSERT then stops the test before it reads an old state.
    ASSERT_TRUE(online.wait(10'000));
    EXPECT_FALSE(model->isOnline());
    path->report(true);
    ASSERT_TRUE(online.wait(10'000));
    EXPECT_TRUE(model->isOnline());
    EXPECT_TRUE(server.requestsTo("/api/v1/auth/session").empty()) << "no account refresh without a session";
}

TEST_F(StartupTest, TheChosenOutputFallsBackToTheSystemOutputWhenItGoes) {
    defaults.setString(QStringLiteral("outputDeviceUID"), QStringLiteral("usb-dac"));
    build();
    start();
    EXPECT_EQ(model->outputDevices(), devices);
    EXPECT_TRUE(outputs->switches.empty()) << "the chosen device is listed";

    // The chosen "usb-dac" is the last device in the list, so this unplugs it.
    outputs->devices.pop_back();
    outputs->reportChange();
    // Starting the spy after the report relies on the model handling the change from the event
    // loop, which runs inside wait() below.
    QSignalSpy toasts(model.get(), &AppModel::toastsChanged);
    ASSERT_TRUE(toasts.wait(10'000));
    EXPECT_EQ(model->toasts().front().text,
              QStringLiteral("Sortie audio déconnectée : retour à la sortie du système."));
    // The stored choice is cleared too, not just passed over while the device is away.
    EXPECT_TRUE(model->settings().outputDeviceUID().isEmpty());
    EXPECT_EQ(outputs->switches, (std::vector<std::uint32_t>{31}));
}

// The model's player, fed by a resolver the test completes.
class TickTest : public StartupTest {
protected:
    TickTest() {
        build();
        start();
        // The player exists only once the model is built, so the resolver is attached last.
        resolver.serve(model->playback());
    }

    // Ids run from "t0", so tracks(3) matches the ids in the snapshots restored below.
    static std::vector<Track> tracks(int count) {
        std::vector<Track> made(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            made[static_cast<std::size_t>(i)].id = "t" + std::to_string(i);
        }
        return made;
    }

    // Plays one track, which resolves and which the engine opens with `info`.
    void plays(const std::string& trackID, const DecoderInfo& info) {
        Track track;
        track.id = trackID;
        model->playback().play({track}, 0, false);
        resolver.succeed();
        QCoreApplication::processEvents();
        model->playback().handleEvent(engineEvent::Ready{engine->loads.back().token, info});
    }

    // The tick may leave its effects in the work queue; running it here lets a test assert
    // straight after.
    void tick() {
        model->tick();
        work->runPending();
    }

    test::ManualResolver resolver;
};

TEST_F(TickTest, TheOutputRateFollowsEachNewFormatOnce) {
    const DecoderInfo cd{44100, 2, 16, 44100 * 200, "flac"};
    const DecoderInfo hiRes{96000, 2, 24, 96000 * 200, "flac"};
    model->settings().setMatchSampleRate(true);
    plays("t0", cd);

    tick();
    tick();
    model->playback().pause();
    tick();
    model->playback().resume();
    tick();
    // Four ticks, with a pause and a resume among them, give one request: the rate is set per
    // format, not per tick.
    EXPECT_EQ(outputs->rateChanges, (std::vector<test::FakeAudioOutputs::RateChange>{{31, 44100}}));

    plays("t1", hiRes);
    tick();
    EXPECT_EQ(outputs->rateChanges.size(), 2U);
    EXPECT_EQ(outputs->rateChanges.back(), (test::FakeAudioOutputs::RateChange{31, 96000}));

    // The chosen device, already at the track's rate, is left alone.
    model->settings().setOutputDeviceUID(QStringLiteral("usb-dac"));
    // The format goes from 96000 back to 44100, which would cause a third request if the device's
    // present rate were not looked at first.
    plays("t2", cd);
    tick();
    EXPECT_EQ(outputs->rateChanges.size(), 2U);
}

TEST_F(TickTest, WithoutMatchingTheDeviceIsNeverAsked) {
    // The matching setting is left at its default, off, so a 96000 Hz track asks nothing of the
    // device.
    plays("t0", DecoderInfo{96000, 2, 24, 96000, "flac"});
    tick();
    EXPECT_TRUE(outputs->rateChanges.empty());
}

TEST_F(TickTest, TheSnapshotIsTakenAgainAfterFiveSecondsOrAnyOtherChange) {
    const std::vector<Track> queue = tracks(3);
    // Puts the player at a position with the same queue, index and modes, so that the position
    // alone can decide whether the tick saves.
    const auto at = [&](double position) {
        model->playback().restore(PlaybackSnapshot{{"t0", "t1", "t2"}, 1, position, false, "off"}, queue);
        tick();
        return model->lastSavedSnapshot()->position;
    };
    // The distance is measured from the last saved position, in both directions. 14.9 is 4.9 from
    // 10 and is not saved; 15 is 5 away and is. Going back, 10.1 is 4.9 from 15 and is skipped,
    // while 10 is saved.
    EXPECT_EQ(at(10), 10);
    EXPECT_EQ(at(14.9), 10);
    EXPECT_EQ(at(15), 15);
    EXPECT_EQ(at(10.1), 15);
    EXPECT_EQ(at(10), 10);

    // The position has not moved since the last save, so the new repeat mode alone must cause this
    // one.
    model->playback().setRepeat(RepeatMode::all);
    tick();
    EXPECT_EQ(model->lastSavedSnapshot()->repeatMode, "all");
    EXPECT_EQ(model->lastSavedSnapshot()->index, 1);
}

TEST_F(TickTest, PlayingOnIsSavedEveryFiveSeconds) {
    const DecoderInfo cd{44100, 2, 16, 44100 * 200, "flac"};
    plays("t0", cd);
    const auto at = [&](double position) {
        // The status must be set before poll(), which takes the position from the engine, and it
        // carries the token of the current load.
        engine->currentStatus =
            EngineStatus{.token = engine->loads.back().token, .position = position, .info = cd};
        model->playback().poll();
        tick();
        return model->lastSavedSnapshot()->position;
    };
    // The first tick saves 0. 4.9 is too near, 5 is saved and becomes the new starting point, so
    // 9.5 is 4.5 away and waits.
    EXPECT_EQ(at(0), 0);
    EXPECT_EQ(at(4.9), 0);
    EXPECT_EQ(at(5), 5);
    EXPECT_EQ(at(9.5), 5);
}

} // namespace
} // namespace lyrelle
