/*
 * Drives the launch overrides: settings keys that choose a page, play a track, seek or download an
 * album when a session opens. A test stores its keys first, opens the session, then either waits
 * for the effect or lets the pauses run out to show that nothing happened. A plain section name
 * acts at once; the other keys act through tasks that start after the pauses held in `timings`.
 * Debug and release builds run different tests, and those meant for the other kind of build are
 * skipped.
 */
#include "Audio/PlaybackController.hpp"
#include "Library/LibraryStore.hpp"
#include "Model/SessionFixture.hpp"
#include "Session/LibrarySession.hpp"
#include "Support/CatalogueBuilder.hpp"

#include <QTimer>
#include <algorithm>

namespace lyrelle {
namespace {

using namespace std::chrono_literals;
using Kind = SidebarItem::Kind;

// A debug build's model over a catalogue written into the account's store before the session opens:
// three albums titled alike (by Beta in 1990, by Alpha in 2005 and in 1999) and the four tracks of
// Alpha's 1999 one. The server never answers the first sync, so the catalogue stays as written.
class LaunchOverrideTest : public test::SessionFixture {
protected:
    LaunchOverrideTest() {
        // Short pauses keep the tests quick. The route's 20 ms end before the play task's 40 ms,
        // an order the route tests count on when they take the play task as the sign that the
        // route task is over.
        timings.launchRoute = 20ms;
        timings.launchPlay = 40ms;
        timings.launchSeek = 20ms;
        routes.hold(test::SyncRoutes::syncPath);
        std::filesystem::create_directories(storePath().parent_path());
        // This store lives only as long as the constructor, so the catalogue is written and its
        // connection closed before a session opens the same file.
        LibraryStore store(storePath());
        store.transaction([](SQLiteConnection& db) {
            test::CatalogueWriter writer(db);
            writer.add(test::ArtistRow{"arA", "Alpha"});
            writer.add(test::ArtistRow{"arB", "Beta"});
            writer.add(test::AlbumRow{.id = "alB", .title = "Même titre", .year = 1990, .artistID = "arB"});
            writer.add(
                test::AlbumRow{.id = "alA2005", .title = "Même titre", .year = 2005, .artistID = "arA"});
            writer.add(
                test::AlbumRow{.id = "alA1999", .title = "Même titre", .year = 1999, .artistID = "arA"});
            const char* titles[] = {"Un", "Deux", "Trois", "Quatre"};
            // Ids and track numbers run from 1 while the array starts at 0: "t3" is track 3,
            // titled titles[2], "Trois".
            for (std::int64_t number = 1; number <= 4; ++number) {
                writer.add(test::TrackRow{.id = "t" + std::to_string(number),
                                          .title = titles[number - 1],
                                          .trackNo = number,
                                          .artistID = "arA",
                                          .albumID = "alA1999"});
            }
            db.run("INSERT INTO playlists (id, name, created_at, updated_at) VALUES ('pl1', 'Matin', 0, 0)");
        });
    }
    // Runs before the base fixture's destructor, so the held sync path is let go before the base's
    // members are destroyed.
    ~LaunchOverrideTest() override { routes.release(); }

    // Has to be the very file the session will open, so it's built from the same account key, made
    // of the server's URL and the user id. With another key the session would start on an empty
    // catalogue.
    std::filesystem::path storePath() const {
        return folder / "Accounts" / LibrarySession::accountKey(server.baseURL(), "u1") / "library.sqlite";
    }

    void set(const char* key, const QString& value) { defaults.setString(QLatin1StringView(key), value); }

    // Runs the main thread until `delay` from now has passed: a launch task whose pause ends before
    // has begun by then.
    void letPass(std::chrono::milliseconds delay) {
        // The callback is tied to this local object: should waitUntil() give up early, the
        // object's end drops the callback, which would otherwise write to a `passed` that no
        // longer exists.
        QObject context;
        bool passed = false;
        QTimer::singleShot(delay, &context, [&passed] { passed = true; });
        waitUntil([&passed] { return passed; }, "the pause passes");
    }

    // The ids in queue order, which is what the tests compare.
    std::vector<std::string> queuedIDs() const {
        std::vector<std::string> ids;
        for (const QueueItem& item : model->playback().queue().items()) {
            ids.push_back(item.track.id);
        }
        return ids;
    }

    // Waits until the launch play task has played; route and album tasks asked for earlier, or at the
    // same time, have ended by then, since the tasks read the store one after the other.
    void waitForPlay() {
        // A filled queue is the only sign looked at, so this works just for a session whose queue
        // was empty when it opened.
        waitUntil([&] { return !model->playback().queue().isEmpty(); }, "the play task plays");
    }
};

TEST_F(LaunchOverrideTest, ASectionNameExactlyAsWrittenSelectsItAtOnce) {
    // GTEST_SKIP() returns from the test, so in a release build nothing below this block runs.
    if constexpr (!AppModel::isDebugBuild) {
        GTEST_SKIP() << "only a debug build reads the launch overrides";
    }
    set("LyrelleRoute", QStringLiteral("favorites"));
    openSession();
    EXPECT_EQ(model->selection(), (SidebarItem{Kind::favorites, {}}));

    set("LyrelleRoute", QStringLiteral("Favorites"));
    openSession();
    // A task that changes nothing gives no signal to wait for, so twice its pause is let pass: 40
    // ms for a pause of 20.
    letPass(timings.launchRoute * 2);
    EXPECT_EQ(model->selection(), SidebarItem{}) << "a capital makes it a target, which names nothing";

    // An option on the command line answers before the settings file.
    defaults.adoptArguments({QStringLiteral("lyrelle"), QStringLiteral("--LyrelleRoute=history"),
                             QStringLiteral("--LyrelleRouteX=tracks"), QStringLiteral("/music/a.flac")},
                            AppModel::launchOverrideKeys());
    // The stored route is still "Favorites", so reaching the history shows that the argument won.
    // "--LyrelleRouteX" merely begins like a known key and the last argument is a plain path;
    // neither gets in the way.
    openSession();
    EXPECT_EQ(model->selection(), (SidebarItem{Kind::history, {}}));
}

TEST_F(LaunchOverrideTest, ARouteTargetShowsItsPageLaterOrChangesNothing) {
    if constexpr (!AppModel::isDebugBuild) {
        GTEST_SKIP() << "only a debug build reads the launch overrides";
    }
    // A target and the state it must leave behind. Empty fields stand for the model's state at
    // opening, so a row with only a target expects no change.
    struct Row {
        QString target;
        SidebarItem selection;
        QList<Route> path;
        QString searchText;
    };
    // Three albums share the title; alA1999 is the one expected, since Alpha comes before Beta and
    // 1999 before 2005. "Bet" and "Mat" are the beginnings of existing names and must find
    // nothing: a name has to match whole. A search fills the search text and leaves the selection
    // and the path alone.
    const std::vector<Row> rows{
        {QStringLiteral("album:Même titre"),
         {Kind::albums, {}},
         {{Route::Kind::album, QStringLiteral("alA1999")}},
         {}},
        {QStringLiteral("artist:Beta"),
         {Kind::artists, {}},
         {{Route::Kind::artist, QStringLiteral("arB")}},
         {}},
        {QStringLiteral("artist:Bet"), {}, {}, {}},
        {QStringLiteral("album:"), {}, {}, {}},
        {QStringLiteral("search:Été 85"), {}, {}, QStringLiteral("Été 85")},
        {QStringLiteral("playlist:Matin"), {Kind::playlist, QStringLiteral("pl1")}, {}, {}},
        {QStringLiteral("playlist:Mat"), {}, {}, {}},
    };
    // The play task witnesses that the route task, asked for earlier, has ended.
    set("LyrellePlay", QStringLiteral("Un"));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.target.toStdString());
        set("LyrelleRoute", row.target);
        // The session is opened again for each row, so the page shown by the row before can't pass
        // for this row's result.
        openSession();
        EXPECT_EQ(model->selection(), SidebarItem{}) << "nothing before the pause";
        waitForPlay();
        EXPECT_EQ(model->selection(), row.selection);
        EXPECT_EQ(model->path(), row.path);
        EXPECT_EQ(model->searchText(), row.searchText);
    }
}

TEST_F(LaunchOverrideTest, PlayingATrackPlaysItsAlbumFromItThenShowsThePanelAndSeeks) {
    if constexpr (!AppModel::isDebugBuild) {
        GTEST_SKIP() << "only a debug build reads the launch overrides";
    }
    set("LyrellePlay", QStringLiteral("Trois"));
    defaults.setFlag(QStringLiteral("LyrelleShowNowPlaying"), true);
    // The seek as stored, and whether the player is then sent to 93.5 s (the poll of the engine
    // moves the position on afterwards, so the positions assigned are what tells).
    struct Row {
        std::function<void(UserDefaults&)> store;
        bool seeks;
    };
    const QString seek = QStringLiteral("LyrelleSeek");
    // The seek may be stored as text or as a number, but text has to be a number from end to end:
    // a leading space or a trailing unit means no seek.
    const std::vector<Row> rows{
        {[&](UserDefaults& d) { d.setString(seek, QStringLiteral("93.5")); }, true},
        {[&](UserDefaults& d) { d.setNumber(seek, 93.5); }, true},
        {[&](UserDefaults& d) { d.setString(seek, QStringLiteral(" 93.5")); }, false},
        {[&](UserDefaults& d) { d.setString(seek, QStringLiteral("93.5 s")); }, false},
    };
    std::vector<double> positions;
    for (const Row& row : rows) {
        row.store(defaults);
        openSession();
        positions.clear();
        // Registered before the wait for playing, because the seek comes after it and its one
        // assignment would otherwise be missed.
        model->playback().observe([&positions, &player = model->playback()](PlaybackProperty property) {
            if (property == PlaybackProperty::position) {
                positions.push_back(player.position());
            }
        });
        waitForPlay();
        // The whole album is queued in track order, and the current index points at the track
        // asked for instead of the first.
        EXPECT_EQ(queuedIDs(), (std::vector<std::string>{"t1", "t2", "t3", "t4"}));
        EXPECT_EQ(
            model->playback().queue().items().at(std::size_t(model->playback().queue().index())).track.id,
            "t3");
        EXPECT_TRUE(model->showNowPlaying());
        letPass(timings.launchSeek * 2);
        // An exact comparison of doubles works here because 93.5 has an exact binary form. A count
        // of 1 also shows that the seek isn't repeated.
        EXPECT_EQ(std::ranges::count(positions, 93.5), row.seeks ? 1 : 0);
    }
}

TEST_F(LaunchOverrideTest, WithoutATrackToPlayTheKeysThatFollowPlayingDoNothing) {
    if constexpr (!AppModel::isDebugBuild) {
        GTEST_SKIP() << "only a debug build reads the launch overrides";
    }
    defaults.setFlag(QStringLiteral("LyrelleShowNowPlaying"), true);
    defaults.setNumber(QStringLiteral("LyrelleSeek"), 12);
    set("LyrellePlay", QStringLiteral("Cinq")); // names no track
    openSession();
    // The pause before playing plus twice the one before seeking, 40 + 2 × 20 = 80 ms: a seek that
    // wrongly followed would have happened by then.
    letPass(timings.launchPlay + timings.launchSeek * 2);
    EXPECT_FALSE(model->showNowPlaying());
    EXPECT_TRUE(model->playback().queue().isEmpty());
    EXPECT_TRUE(engine->seeks.empty());
}

TEST_F(LaunchOverrideTest, DownloadingAnAlbumKeepsItOfflineAndQueuesItsTracks) {
    if constexpr (!AppModel::isDebugBuild) {
        GTEST_SKIP() << "only a debug build reads the launch overrides";
    }
    set("LyrelleDownloadAlbum", QStringLiteral("Même titre"));
    openSession();
    LibraryStore& store = model->session()->store();
    // True once each of the four tracks has a download row, whatever its state: the test doesn't
    // depend on how far a transfer has got.
    const auto queued = [&store] {
        return std::ranges::all_of(
            std::vector<std::string>{"t1", "t2", "t3", "t4"},
            [&store](const std::string& id) { return store.download(id).has_value(); });
    };
    // The pin and the rows are waited for together, so the test doesn't rely on which of them is
    // written first.
    waitUntil([&] { return store.isPinned(PinKind::album, "alA1999") && queued(); },
              "the first album of that title, by album artist then year, is pinned and its tracks queued");
    // Beta's album bears the same title, so this fails if every match were pinned.
    EXPECT_FALSE(store.isPinned(PinKind::album, "alB"));
}

TEST_F(LaunchOverrideTest, SigningOutBeforeThePausesEndLeavesEveryTaskWithoutEffect) {
    if constexpr (!AppModel::isDebugBuild) {
        GTEST_SKIP() << "only a debug build reads the launch overrides";
    }
    // Long enough that no pause can end between the opening and the sign-out, even on a loaded
    // machine.
    timings.launchRoute = timings.launchPlay = 1s;
    set("LyrelleRoute", QStringLiteral("search:Été"));
    set("LyrellePlay", QStringLiteral("Un"));
    set("LyrelleDownloadAlbum", QStringLiteral("Même titre"));
    openSession();
    model->teardownSession();
    // Twice the pause, 2 s here, so each of the tasks would have begun had the sign-out not
    // stopped it.
    letPass(timings.launchPlay * 2);
    EXPECT_TRUE(model->searchText().isEmpty());
    EXPECT_TRUE(model->playback().queue().isEmpty());
    // The held sync request is let go before the pending work is run, so that closing the session
    // doesn't have to wait on it.
    routes.release();
    work->runPending(); // the session closes
    // The model has no session to ask any more, so the pin is read from the file through a store
    // opened for this line.
    EXPECT_FALSE(LibraryStore(storePath()).isPinned(PinKind::album, "alA1999"));
}

TEST_F(LaunchOverrideTest, AReleaseBuildIgnoresEveryKey) {
    if constexpr (AppModel::isDebugBuild) {
        GTEST_SKIP() << "a debug build reads the launch overrides";
    } else {
        set("LyrelleRoute", QStringLiteral("favorites"));
        set("LyrellePlay", QStringLiteral("Un"));
        openSession();
        // Twice the longer pause, 80 ms, which covers the route's 20 ms as well.
        letPass(timings.launchPlay * 2);
        EXPECT_EQ(model->selection(), SidebarItem{});
        EXPECT_TRUE(model->playback().queue().isEmpty());
    }
}

} // namespace
} // namespace lyrelle
