/*
 * Runs the home page against a seeded library and checks its sections, its clicks and its empty
 * states. The fixture's constructor fills the store and syncs a playlist; a test then sets the
 * account, clock or settings, opens the page and reads either the view model or the QML items. One
 * test drives HomeVM without a window, to record the order in which its reads are shown. Loading
 * goes on after the call that starts it, so results are read after a wait.
 */
#include "Library/LibraryStore.hpp"
#include "Library/SQLiteConnection.hpp"
#include "Model/AppSettings.hpp"
#include "Session/LibrarySession.hpp"
#include "Support/CatalogueBuilder.hpp"
#include "Support/Ids.hpp"
#include "Views/Library/Home/HomeRules.hpp"
#include "Views/Library/Home/HomeVM.hpp"
#include "Views/ViewFixture.hpp"

#include <QDateTime>
#include <QSignalSpy>

namespace lyrelle {
namespace {

using test::idsOf;
// The home page over the server double's account (3 albums al0 to al2, 7 tracks t0 to t6 of 2
// artists), with track t0 (of al0) downloaded, five plays (t0 first, t4 last) and the playlist p1
// of one track.
class HomePageTest : public test::SessionViewFixture {
protected:
    HomePageTest() {
        store().transaction([](SQLiteConnection& db) {
            test::CatalogueWriter(db).add(
                test::DownloadRow{.trackID = "t0", .state = "done", .relativePath = "A/B/01.flac"});
            // Serves both as the id suffix and as the offset in seconds, so t4 is played last and
            // comes first in a list sorted by newest.
            int second = 0;
            for (const char* track : {"t0", "t1", "t2", "t3", "t4"}) {
                db.exec("INSERT INTO plays (id, track_id, played_at) VALUES ('p" + std::to_string(second) +
                        "', '" + track + "', " + std::to_string(1700000000 + second) + ")");
                ++second;
            }
        });
        // From the server, as another device would make it: a playlist written only into the store
        // would go with the next sync pass.
        routes.putPlaylist("p1", "Route", {"t2"});
        model->performSync(false);
        // Both conditions count: syncing() is also false before a pass has begun, so the
        // playlist's presence proves that the pass took place.
        waitUntil([&] { return !model->syncing() && !model->playlists().empty(); }, "the playlist arrives");
    }

    // The page in a window, once its first load has ended.
    void showPage() {
        // The window is tall, 1000 pixels, and the page fills it.
        shown = &scene(R"(
            Window {
                width: 900; height: 1000; color: "white"
                HomeView { anchors.fill: parent }
            })");
        vm = find<HomeVM>(shown, "homeVM");
        waitUntil([&] { return vm->loaded(); }, "the first load");
        settle();
    }

    QString textOf(const char* name) const { return find(shown, name)->property("text").toString(); }
    // isVisible takes the parents into account, so an item inside a hidden section counts as not
    // shown.
    bool shows(const char* name) const { return find(shown, name)->isVisible(); }

    QQuickWindow* shown = nullptr;
    HomeVM* vm = nullptr;
};

TEST_F(HomePageTest, AFilledLibraryShowsTheGreetingTheSummaryAndEverySection) {
    // 08:30 in Paris, the tests' time zone.
    clock.setWall(Timestamp{
        double(QDateTime(QDate(2026, 3, 14), QTime(8, 30), QTimeZone("Europe/Paris")).toSecsSinceEpoch())});
    // The greeting uses the first word of the display name alone, so "Anne Marie" becomes "Anne"
    // below.
    app.setAccount(Account{.id = "u1", .displayName = "Anne Marie", .role = "listener"});
    showPage();
    settle();

    EXPECT_EQ(textOf("homeGreeting"), "Bonjour, Anne");
    const LibraryStats& stats = vm->stats();
    // Two artists, three albums and seven tracks come from the server double, the single download
    // from the constructor.
    EXPECT_EQ((std::vector<std::int64_t>{stats.artists, stats.albums, stats.tracks, stats.downloadedTracks}),
              (std::vector<std::int64_t>{2, 3, 7, 1}));
    // The full wording is left to the rules' own tests. Here it matters that the page shows the
    // rule's text for these counts, and the next check makes sure that the download part is in it.
    EXPECT_EQ(textOf("homeSummary"), HomeRules::summary(stats));
    EXPECT_TRUE(textOf("homeSummary").contains(QStringLiteral("· 1 sur cet ordinateur (")));

    EXPECT_TRUE(shows("homeRecentlyPlayed"));
    EXPECT_EQ(idsOf(vm->recentlyPlayed()->rows()->tracks()),
              (std::vector<std::string>{"t4", "t3", "t2", "t1", "t0"}));
    EXPECT_TRUE(shows("homeRecentAlbums"));
    EXPECT_EQ(find(shown, "homeRecentAlbumsHeader")->property("title").toString(), "Ajouts récents");
    EXPECT_EQ(vm->recentAlbums()->albums()->rowCount(), 3);
    ASSERT_TRUE(shows("homeDownloadedAlbums"));
    // The one downloaded track, t0, belongs to al0, so a single downloaded track is enough to list
    // its album.
    EXPECT_EQ(idsOf(vm->downloadedAlbums()->albums()->albums()), std::vector<std::string>{"al0"});
    ASSERT_TRUE(shows("homePlaylists"));
    QQuickItem* card = find(shown, "homePlaylistCard");
    QStringList cardTexts;
    // The card's direct children are read without regard to their order. A child that has no text
    // property adds an empty string, which does no harm to the lookups.
    for (QQuickItem* child : card->childItems()) {
        cardTexts.append(child->property("text").toString());
    }
    EXPECT_TRUE(cardTexts.contains("Route"));
    EXPECT_TRUE(cardTexts.contains("1 titres")) << "no singular form";

    // The third row plays the whole list from it.
    QList<QQuickItem*> rows;
    // The grid may hold children other than rows, so they are picked by object name before being
    // counted and indexed.
    for (QQuickItem* item : find(shown, "homeRecentlyPlayedGrid")->childItems()) {
        if (item->objectName() == "trackRow") {
            rows.append(item);
        }
    }
    ASSERT_EQ(rows.size(), 5);
    QQuickItem* third = rows.at(2);
    QTest::mouseDClick(shown, Qt::LeftButton, {}, centre(*third));
    // back() on an empty vector is undefined, so the test stops here if the double click played
    // nothing.
    ASSERT_FALSE(actions.calls.empty());
    EXPECT_EQ(actions.calls.back(), "play([t4, t3, t2, t1, t0], 2)");

    QTest::mouseClick(shown, Qt::LeftButton, {}, centre(*card));
    EXPECT_EQ(app.selection(), (SidebarItem{SidebarItem::Kind::playlist, "p1"}));
}

TEST_F(HomePageTest, TheToggleListsDownloadedMusicOnlyUnderOneSection) {
    showPage();
    // Changed while the page is open, so the new contents have to come from a reload the setting
    // itself sets off.
    app.settings().setDownloadedOnly(true);
    // The reload's last read: the ones before it have been shown.
    waitUntil([&] { return idsOf(vm->recentlyPlayed()->rows()->tracks()) == std::vector<std::string>{"t0"}; },
              "the reload");
    settle();
    EXPECT_EQ(find(shown, "homeRecentAlbumsHeader")->property("title").toString(), "Sur cet ordinateur");
    EXPECT_EQ(idsOf(vm->recentAlbums()->albums()->albums()), std::vector<std::string>{"al0"});
    EXPECT_FALSE(shows("homeDownloadedAlbums")) << "the albums above are the downloaded ones";
}

TEST_F(HomePageTest, TheLoaderShowsEachReadInTurnAndReadsTheFilterWhenEachStarts) {
    // Declared before the page, so that it is destroyed after it: the handlers hold it by
    // reference.
    std::vector<std::string> order;
    HomeVM page;
    QObject::connect(&page, &HomeVM::statsChanged, [&] { order.push_back("stats"); });
    // The handler runs inside the load, between two of its reads. It runs again for the second
    // reset, but the setting is then already true, and the recorded order shows that no third run
    // follows.
    QObject::connect(page.recentAlbums()->albums(), &QAbstractItemModel::modelReset, [&] {
        order.push_back("recentAlbums");
        // Between the recent albums and the recently played tracks the toggle goes on.
        app.settings().setDownloadedOnly(true);
    });
    QObject::connect(page.downloadedAlbums()->albums(), &QAbstractItemModel::modelReset,
                     [&] { order.push_back("downloadedAlbums"); });
    QObject::connect(page.recentlyPlayed()->rows(), &QAbstractItemModel::modelReset,
                     [&] { order.push_back("recentlyPlayed"); });
    QObject::connect(&page, &HomeVM::loadedChanged, [&] { order.push_back("loaded"); });
    // The context starts the load, so the handlers have to be connected before this line or the
    // first signals would be missed.
    page.setContext(&context);
    waitUntil([&] { return page.loaded(); }, "the load");

    // The first run's counts and recent albums, then the run of the new filter reads on; counts equal
    // to those shown are not shown again.
    EXPECT_EQ(order, (std::vector<std::string>{"stats", "recentAlbums", "recentAlbums", "downloadedAlbums",
                                               "recentlyPlayed", "loaded"}));
    // The final contents match the new filter in both lists, so nothing read under the old filter
    // remains on the page.
    EXPECT_EQ(idsOf(page.recentAlbums()->albums()->albums()), std::vector<std::string>{"al0"});
    EXPECT_EQ(idsOf(page.recentlyPlayed()->rows()->tracks()), std::vector<std::string>{"t0"});
}

TEST_F(HomePageTest, AnEmptyLibraryShowsWhatTheConnectionAndTheSyncsAllow) {
    store().transaction([](SQLiteConnection& db) {
        // Rows that name a track go before the tracks themselves. Albums and playlists are not
        // deleted here, since the page judges emptiness by its tracks.
        db.exec("DELETE FROM plays; DELETE FROM downloads; DELETE FROM tracks");
    });
    app.setAccount(Account{.id = "u1", .role = "listener"});
    showPage();
    waitUntil([&] { return vm->content() == HomeVM::Content::Empty; }, "the empty library");
    settle();
    EXPECT_TRUE(shows("homeEmptyState"));
    EXPECT_FALSE(shows("homeScroll"));
    QQuickItem* empty = find(shown, "homeEmptyState");
    EXPECT_EQ(find(empty, "emptyMessage")->property("text").toString(),
              "Aucun album n’a encore été importé sur le cluster.");
    EXPECT_FALSE(find(empty, "emptyAction")->isVisible()) << "a listener gets no button";

    // The role changes while the page is open; message and button must follow without opening it
    // again.
    app.setAccount(Account{.id = "u1", .role = "admin"});
    settle();
    EXPECT_EQ(find(empty, "emptyMessage")->property("text").toString(),
              "Importez de la musique depuis « Administration », ou depuis le site.");
    QQuickItem* button = find(empty, "emptyAction");
    ASSERT_TRUE(button->isVisible());
    EXPECT_EQ(button->property("text").toString(), "Ouvrir l’administration");
    // An open album and the playing view give the click something to clear; both are set before
    // the handlers are connected, so this preparation is not recorded.
    app.setPath({Route{Route::Kind::album, "al1"}});
    app.setShowNowPlaying(true);
    std::vector<std::string> writes;
    QObject::connect(&app, &AppModel::pathChanged, [&] { writes.push_back("path"); });
    QObject::connect(&app, &AppModel::selectionChanged, [&] { writes.push_back("selection"); });
    QObject::connect(&app, &AppModel::showNowPlayingChanged, [&] { writes.push_back("showNowPlaying"); });
    QTest::mouseClick(shown, Qt::LeftButton, {}, centre(*button));
    // The order is part of the check: the path is written first, then the selection, then the
    // playing view.
    EXPECT_EQ(writes, (std::vector<std::string>{"path", "selection", "showNowPlaying"}));
    EXPECT_EQ(app.selection(), (SidebarItem{SidebarItem::Kind::admin, {}}));
    EXPECT_FALSE(app.showNowPlaying());

    // The states follow the model at once, without a reload.
    app.setLastSync(std::nullopt);
    // Online, with no sync on record and none running, the page still announces the first sync
    // instead of an empty library.
    settle();
    EXPECT_TRUE(shows("homeFirstSync"));
    EXPECT_FALSE(shows("homeEmptyState"));
    // Without a connection no first sync can be expected, so the text changes.
    app.setIsOnline(false);
    settle();
    EXPECT_TRUE(shows("homeNeverSynced"));
    // A running sync outranks the offline state.
    app.setSyncing(true);
    settle();
    EXPECT_TRUE(shows("homeFirstSync"));
}

} // namespace
} // namespace lyrelle
