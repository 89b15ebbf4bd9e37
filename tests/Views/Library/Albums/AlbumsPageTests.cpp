#include "Library/LibraryStore.hpp"
#include "Session/LibrarySession.hpp"
#include "Support/CatalogueBuilder.hpp"
#include "Views/Common/ViewSettings.hpp"
#include "Views/Library/Albums/AlbumRules.hpp"
#include "Views/Library/Albums/AlbumsPageVM.hpp"
#include "Views/ViewFixture.hpp"

#include <QDir>
#include <QSignalSpy>

namespace lyrelle {
namespace {

// The albums page over the server double's account (albums al0 to al2, of earlier years, none
// downloaded) and four albums written here: two of 2031, one of 2030 with one of its two tracks
// downloaded, one without tracks.
class AlbumsPageTest : public test::SessionViewFixture {
protected:
    AlbumsPageTest() {
        store().transaction([](SQLiteConnection& db) {
            test::CatalogueWriter writer(db);
            writer.add(test::ArtistRow{.id = "arA", .name = "Alpha"});
            writer.add(test::AlbumRow{.id = "y1", .title = "Zeta", .year = 2031, .artistID = "arA"});
            writer.add(test::AlbumRow{.id = "y2", .title = "éclat", .year = 2031, .artistID = "arA"});
            writer.add(test::AlbumRow{.id = "y3", .title = "Milieu", .year = 2030, .artistID = "arA"});
            writer.add(test::AlbumRow{.id = "y4", .title = "Vide", .artistID = "arA"});
            writer.add(
                test::TrackRow{.id = "t31", .title = "Un", .trackNo = 1, .artistID = "arA", .albumID = "y3"});
            writer.add(test::TrackRow{
                .id = "t32", .title = "Deux", .trackNo = 2, .artistID = "arA", .albumID = "y3"});
            writer.add(
                test::DownloadRow{.trackID = "t31", .state = "done", .relativePath = "Alpha/Milieu/01.flac"});
        });
    }

    // The page in a window, once its first load has ended.
    void showPage() {
        shown = &pageScene("AlbumsPage", 800);
        vm = find<AlbumsPageVM>(shown, "albumsPageVM");
        waitUntil([&] { return vm->loaded(); }, "the first load");
        settle();
    }

    // The "Trier" menu, made on the button's first click.
    void openSortMenu() {
        QTest::mouseClick(shown, Qt::LeftButton, {}, centre(*find(shown, "albumSortButton")));
        settle();
    }

    std::vector<std::string> albumIDs() const {
        std::vector<std::string> ids;
        for (const Album& album : vm->albums()->albums()) {
            ids.push_back(album.id);
        }
        return ids;
    }
    QQuickItem* firstCard() const { return find(shown, "albumCard"); }

    QQuickWindow* shown = nullptr;
    AlbumsPageVM* vm = nullptr;
};

TEST_F(AlbumsPageTest, ChoosingAnOrderInTheMenuReloadsOnceAndKeepsIt) {
    // A store change reloads the page too, and only such a change, even one from before the page's
    // first load whose run waits for the store to settle.
    QSignalSpy revisions(&app, &AppModel::libraryRevisionChanged);
    showPage();
    EXPECT_EQ(vm->sortRaw(), "artist") << "a fresh installation sorts by artist";
    EXPECT_EQ(vm->subtitle(), "7 albums");

    QSignalSpy reloads(vm->albums(), &QAbstractItemModel::modelReset);
    openSortMenu();
    EXPECT_TRUE(find(shown, "albumSort_artist")->property("checked").toBool());
    QQuickItem* byYear = find(shown, "albumSort_year");
    ASSERT_TRUE(byYear->isVisible());
    QTest::mouseClick(shown, Qt::LeftButton, {}, centre(*byYear));
    waitUntil([&] { return reloads.count() >= 1; }, "the reload");
    settle();
    // Newest year first, the same year by normalised title ("éclat" before "Zeta").
    const std::vector<std::string> ids = albumIDs();
    EXPECT_EQ(std::vector(ids.begin(), ids.begin() + 3), (std::vector<std::string>{"y2", "y1", "y3"}));
    EXPECT_EQ(firstCard()->property("title").toString(), "éclat");
    EXPECT_EQ(defaults.string(QStringLiteral("albumSort")), "year");
    EXPECT_TRUE(byYear->property("checked").toBool());
    EXPECT_FALSE(find(shown, "albumSort_artist")->property("checked").toBool());

    // Storing the choice and the page's new key make one reload between them.
    for (int i = 0; i < 3; ++i) {
        waitUntil([] { return true; }, "events");
    }
    EXPECT_LE(reloads.count(), 1 + revisions.count());
}

// The menu's rows come from the orders' table: each label chooses its order, kept by its raw value.
TEST_F(AlbumsPageTest, EveryOrderOfTheMenuRoundTripsThroughThePage) {
    showPage();
    const QVariantList orders = vm->sortOrders();
    ASSERT_EQ(orders.size(), qsizetype(allAlbumSorts.size()));
    for (std::size_t at = 0; at < allAlbumSorts.size(); ++at) {
        const AlbumSort sort = allAlbumSorts[at];
        const QVariantMap order = orders[qsizetype(at)].toMap();
        const QString raw = order["raw"].toString();
        SCOPED_TRACE(raw.toStdString());
        EXPECT_EQ(raw.toStdString(), text(sort));
        EXPECT_EQ(order["text"].toString(), AlbumRules::sortLabel(sort));
        openSortMenu();
        QQuickItem* row = find(shown, "albumSort_" + raw);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->property("text").toString(), AlbumRules::sortLabel(sort));
        QTest::mouseClick(shown, Qt::LeftButton, {}, centre(*row));
        settle();
        EXPECT_EQ(vm->sortRaw(), raw);
        EXPECT_EQ(AlbumRules::sort(vm->sortRaw()), sort);
        EXPECT_TRUE(row->property("checked").toBool());
    }
}

TEST_F(AlbumsPageTest, AnOrderStoredElsewhereReloadsAndAnUnknownOneSortsByArtistCheckingNone) {
    showPage();
    const std::vector<Album> byTitle = store().albums(AlbumSort::title, false, 100000);
    const std::vector<Album> byArtist = store().albums(AlbumSort::artist, false, 100000);
    ASSERT_NE(byTitle, byArtist);
    context.viewSettings()->setAlbumSort(QStringLiteral("title"));
    waitUntil([&] { return vm->albums()->albums() == byTitle; }, "the reload by title");

    context.viewSettings()->setAlbumSort(QStringLiteral("Year"));
    waitUntil([&] { return vm->albums()->albums() == byArtist; }, "the reload by artist");
    EXPECT_EQ(defaults.string(QStringLiteral("albumSort")), "Year") << "left as stored";
    openSortMenu();
    for (const char* raw : {"artist", "title", "year", "recent"}) {
        EXPECT_FALSE(find(shown, QStringLiteral("albumSort_") + raw)->property("checked").toBool()) << raw;
    }
}

TEST_F(AlbumsPageTest, OfflineOnlyAlbumsWithDownloadsShowElseTheDownloadedEmptyState) {
    showPage();
    app.setIsOnline(false);
    waitUntil([&] { return vm->albums()->rowCount() == 1; }, "the filtered reload");
    EXPECT_EQ(albumIDs(), (std::vector<std::string>{"y3"}));
    settle();
    EXPECT_EQ(find(firstCard(), "albumBadge")->property("name").toString(), "arrow.down.circle");
    EXPECT_FALSE(find(shown, "albumsEmptyState")->isVisible());

    store().transaction([](SQLiteConnection& db) { db.exec("DELETE FROM downloads"); });
    store().notifyChanged();
    waitUntil([&] { return vm->albums()->rowCount() == 0; }, "the reload after the change");
    settle();
    EXPECT_TRUE(find(shown, "albumsEmptyState")->isVisible());
    EXPECT_EQ(find(shown, "emptyTitle")->property("text").toString(), "Aucun album téléchargé");
    EXPECT_EQ(vm->subtitle(), "0 albums");

    // Back online with the toggle off: every album, and the texts of no filter for an empty list.
    app.setIsOnline(true);
    waitUntil([&] { return vm->albums()->rowCount() == 7; }, "the unfiltered reload");
    EXPECT_EQ(vm->emptyTitle(), "Aucun album");
    EXPECT_EQ(vm->emptyMessage(), "");
}

TEST_F(AlbumsPageTest, ThePlayButtonPlaysTheAlbumsTracksWithoutOpeningIt) {
    showPage();
    context.viewSettings()->setAlbumSort(QStringLiteral("year"));
    waitUntil([&] { return albumIDs().front() == "y2"; }, "the reload by year");
    settle();
    QQuickItem* milieu = nullptr;
    for (QQuickItem* cell :
         find(shown, "albumGrid")->property("contentItem").value<QQuickItem*>()->childItems()) {
        for (QQuickItem* item : cell->childItems()) {
            if (item->objectName() == "albumCard" && item->property("title").toString() == "Milieu") {
                milieu = item;
            }
        }
    }
    ASSERT_NE(milieu, nullptr);
    QTest::mouseMove(shown, centre(*milieu));
    settle();
    QTest::mouseClick(shown, Qt::LeftButton, {}, centre(*find(milieu, "albumPlayButton")));
    waitUntil([&] { return !actions.calls.empty(); }, "the album's tracks are read");
    settle();
    EXPECT_EQ(actions.calls, (std::vector<std::string>{"play([t31, t32], 0)"}));
}

TEST_F(AlbumsPageTest, TheMenusActionsTakeTheTracksReadWhenTheyRunEvenOnceThePageHasGone) {
    showPage();
    const auto row = [&](const std::string& id) {
        const std::vector<std::string> ids = albumIDs();
        return int(std::find(ids.begin(), ids.end(), id) - ids.begin());
    };
    const auto chosen = [&](const char* id, int entry, int child = -1) {
        actions.calls.clear();
        // Set as the menu opens: the model reloads its own list when the store changes.
        app.setPlaylists({Playlist{.id = "p1", .name = "Liste"}});
        vm->menuFor(row(id));
        vm->trigger(entry, child);
        waitUntil([&] { return !actions.calls.empty(); }, "the action runs");
        return actions.calls;
    };
    using Calls = std::vector<std::string>;
    EXPECT_EQ(chosen("y3", 0), Calls{"play([t31, t32], 0)"});
    EXPECT_EQ(chosen("y3", 1), Calls{"playShuffled([t31, t32])"});
    EXPECT_EQ(chosen("y3", 2), Calls{"playNext([t31, t32])"});
    EXPECT_EQ(chosen("y3", 4), Calls{"pinAlbum(y3)"});
    EXPECT_EQ(chosen("y3", 5), Calls{"toggleAlbumFavorite(y3)"});
    EXPECT_EQ(chosen("y3", 6, 0), Calls{"addToPlaylist(p1, [t31, t32])"});
    EXPECT_EQ(chosen("y3", 8), Calls{"navigate(artist arA)"});
    // An album without tracks hands an empty list on: the model says nothing can be played.
    EXPECT_EQ(chosen("y4", 0), Calls{"play([], 0)"});

    actions.calls.clear();
    vm->menuFor(row("y3"));
    vm->trigger(2);
    delete shown;
    waitUntil([&] { return !actions.calls.empty(); }, "the action ends without its page");
    EXPECT_EQ(actions.calls, Calls{"playNext([t31, t32])"});
}

TEST_F(AlbumsPageTest, TheMainWindowShowsThePageWithItsTitleSubtitleAndOrderMenu) {
    app.setSelection(SidebarItem{SidebarItem::Kind::albums, {}});
    load();
    waitUntil([&] { return find("pageSubtitle") && find("pageSubtitle")->property("text") == "7 albums"; },
              "the albums page loads in the detail column");
    EXPECT_EQ(find("pageTitle")->property("text").toString(), "Albums");
    EXPECT_TRUE(find("albumSortButton")->isVisible());
    EXPECT_NE(find("albumCard"), nullptr);

    // Another section: its page has no subtitle and no toolbar items.
    app.setSelection(SidebarItem{SidebarItem::Kind::home, {}});
    settle();
    EXPECT_EQ(find("pageSubtitle")->property("text").toString(), "");
    EXPECT_EQ(find("albumSortButton"), nullptr);
}

} // namespace
} // namespace lyrelle
