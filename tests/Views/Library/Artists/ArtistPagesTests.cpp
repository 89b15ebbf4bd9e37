/*
 * Drives the artists grid and a single artist's page in QML windows, from rows in the store to
 * what is drawn and which action a click asks for. The fixture writes its rows before a page is
 * opened, and the opening helpers return only after the first load, because the pages fill in
 * asynchronously. Clicks end in actions.calls, a list of texts the tests compare. Going offline or
 * announcing a store change starts another load, so the tests wait for its result before they read
 * the lists again.
 */
#include "Library/LibraryStore.hpp"
#include "Session/LibrarySession.hpp"
#include "Support/CatalogueBuilder.hpp"
#include "Views/Library/Artists/ArtistPageVM.hpp"
#include "Views/Library/Artists/ArtistsPageVM.hpp"
#include "Views/ViewFixture.hpp"

#include <QDir>

namespace lyrelle {
namespace {

// The artists pages over the server double's account and artists written here: "Aaron" with one
// album of 250 tracks, the first downloaded; "Abel" with one downloaded track on an album the store
// does not hold.
class ArtistPagesTest : public test::SessionViewFixture {
protected:
    ArtistPagesTest() {
        store().transaction([](SQLiteConnection& db) {
            test::CatalogueWriter writer(db);
            writer.add(test::ArtistRow{.id = "arX", .name = "Aaron"});
            writer.add(test::ArtistRow{.id = "arY", .name = "Abel"});
            writer.add(test::AlbumRow{.id = "xa", .title = "Long", .year = 2031, .artistID = "arX"});
            // The ids run from x1000 to x1249. Starting at 1000 gives them all four digits, so
            // their text order is also their number order; with bare numbers x10 would sort before
            // x2.
            for (int i = 0; i < 250; ++i) {
                writer.add(test::TrackRow{.id = "x" + std::to_string(1000 + i),
                                          .title = "Titre " + std::to_string(i),
                                          .trackNo = i + 1,
                                          .artistID = "arX",
                                          .albumID = "xa"});
            }
            // No album row has the id "gone", which is why Abel has a track to list but counts 0
            // albums.
            writer.add(test::TrackRow{.id = "y1", .title = "Seul", .artistID = "arY", .albumID = "gone"});
            writer.add(
                test::DownloadRow{.trackID = "x1000", .state = "done", .relativePath = "A/Long/01.flac"});
            // With this row each of the two artists has one finished download, and both stay in
            // the grid when it is filtered offline.
            writer.add(test::DownloadRow{.trackID = "y1", .state = "done", .relativePath = "A/Seul.flac"});
        });
    }

    // The artists page in a window, once its first load has ended.
    ArtistsPageVM& showArtists() {
        shown = &scene("Window { width: 900; height: 700; color: \"white\"\n"
                       " ArtistsView { objectName: \"page\"; anchors.fill: parent } }");
        auto* vm = find(shown, "page")->property("vm").value<ArtistsPageVM*>();
        waitUntil([&] { return vm->loaded(); }, "the first load");
        settle();
        return *vm;
    }

    // The page of `artistID` in a window, once its first load has ended.
    ArtistPageVM& openArtist(const QByteArray& artistID) {
        // The id is pasted into the QML source as a string literal, so it must not contain a quote
        // or a backslash.
        shown = &scene("Window { width: 1000; height: 800; color: \"white\"\n"
                       " ArtistDetailView { anchors.fill: parent; artistID: \"" +
                       artistID + "\" } }");
        auto* vm = find(shown, "artistPage")->property("vm").value<ArtistPageVM*>();
        waitUntil([&] { return vm->loaded(); }, "the page loads");
        settle();
        return *vm;
    }

    // The grid's cell of the artist named `name`.
    QQuickItem* cellOf(QQuickWindow* in, const QString& name) const {
        QQuickItem* grid = find(in, "artistGrid");
        // The cells are children of the grid's contentItem, not of the grid itself.
        for (QQuickItem* cell : grid->property("contentItem").value<QQuickItem*>()->childItems()) {
            if (cell->objectName() == "artistCell" && cell->property("name").toString() == name) {
                return cell;
            }
        }
        return nullptr;
    }

    // Saves a picture of the window for a person to look at. The test fails only if the file can't
    // be written; the picture is not compared with anything. The folder is made on first use,
    // under LYRELLE_TEST_TMP or else the system's temporary folder.
    static void saveSheet(QQuickWindow& from, const QString& name) {
        const QDir sheets(qEnvironmentVariable("LYRELLE_TEST_TMP", QDir::tempPath()) + "/view-sheets");
        sheets.mkpath(".");
        EXPECT_TRUE(from.grabWindow().save(sheets.filePath(name)));
    }

    // Set by showArtists() and openArtist(), and null until one of them has run.
    QQuickWindow* shown = nullptr;
};

TEST_F(ArtistPagesTest, TheGridCountsEachArtistsAlbumsAndAClickOpensTheArtist) {
    ArtistsPageVM& page = showArtists();
    // The server double's account adds its own artists, so the expected total is read from the
    // store instead of being written here as a number.
    const std::size_t all = store().artists(false).size();
    EXPECT_EQ(page.subtitle(), QString::number(all) + " artistes");
    QQuickItem* aaron = cellOf(shown, "Aaron");
    ASSERT_NE(aaron, nullptr);
    EXPECT_EQ(find(aaron, "artistAlbumCount")->property("text").toString(), "1 album");
    EXPECT_EQ(find(cellOf(shown, "Abel"), "artistAlbumCount")->property("text").toString(), "0 album");
    saveSheet(*shown, "artists-grid.png");

    QTest::mouseClick(shown, Qt::LeftButton, {}, centre(*find(aaron, "artistCellFrame")));
    // Comparing the whole list also proves that one click asks for one navigation.
    EXPECT_EQ(actions.calls, std::vector<std::string>{"navigate(artist arX)"});
}

TEST_F(ArtistPagesTest, OfflineTheGridListsArtistsWithDownloadsElseTheDownloadedEmptyState) {
    ArtistsPageVM& page = showArtists();
    app.setIsOnline(false);
    waitUntil([&] { return page.artists()->rowCount() == 2; }, "the filtered reload");
    EXPECT_FALSE(find(shown, "artistsEmptyState")->isVisible());

    // The rows are deleted directly in the database, and notifyChanged() then announces the change
    // to the page. The application is still offline, so the filter stays on and no artist is left.
    store().transaction([](SQLiteConnection& db) { db.exec("DELETE FROM downloads"); });
    store().notifyChanged();
    waitUntil([&] { return page.artists()->rowCount() == 0; }, "the reload after the change");
    settle();
    EXPECT_TRUE(find(shown, "artistsEmptyState")->isVisible());
    EXPECT_FALSE(find(shown, "artistGrid")->isVisible());
    EXPECT_EQ(find(shown, "emptyTitle")->property("text").toString(), "Aucun artiste téléchargé");
    EXPECT_EQ(page.subtitle(), "0 artistes");
}

TEST_F(ArtistPagesTest, TheArtistPageDrawsTwoHundredRowsAndPlaysAllTracks) {
    ArtistPageVM& page = openArtist("arX");
    EXPECT_EQ(find(shown, "artistPageName")->property("text").toString(), "Aaron");
    EXPECT_EQ(find(shown, "artistCounts")->property("text").toString(), "1 album · 250 titres");
    EXPECT_TRUE(find(shown, "artistAlbums")->isVisible());
    EXPECT_EQ(find(shown, "albumCard")->property("title").toString(), "Long");

    TrackListModel& rows = *page.list()->rows();
    // The model shows 200 rows but keeps all 250 tracks, so playback and downloads below can work
    // on tracks that have no row.
    EXPECT_EQ(rows.rowCount(), 200);
    ASSERT_EQ(rows.tracks().size(), 250U);
    // Builds the expected list in the model's order and in the recorder's format, "x1000, x1001,
    // …", for the three actions below.
    QString all;
    for (const Track& track : rows.tracks()) {
        all += (all.isEmpty() ? "" : ", ") + QString::fromStdString(track.id);
    }
    // Row 9 is the tenth track. The whole list is handed over with that index, so playing can go
    // on past the rows drawn.
    page.list()->activate(9);
    EXPECT_EQ(actions.calls.back(), "play([" + all.toStdString() + "], 9)");
    QQuickItem* row = find(shown, "trackRow");
    EXPECT_TRUE(row->property("showAlbum").toBool());
    EXPECT_FALSE(row->property("showArtist").toBool());

    // One track is missing: "Tout télécharger" hands them all on, and is off offline.
    QQuickItem* download = find(shown, "artistDownload");
    ASSERT_TRUE(download->isVisible());
    QTest::mouseClick(shown, Qt::LeftButton, {}, centre(*download));
    // The list includes x1000, which is already downloaded; the page does not filter it out.
    EXPECT_EQ(actions.calls.back(), "downloadTracks([" + all.toStdString() + "])");
    QTest::mouseClick(shown, Qt::LeftButton, {}, centre(*find(shown, "artistShuffle")));
    EXPECT_EQ(actions.calls.back(), "playShuffled([" + all.toStdString() + "])");
    saveSheet(*shown, "artist-page.png");

    // Offline the button greys out at once; the filtered reload then lists the one downloaded
    // track, and nothing is missing any more.
    app.setIsOnline(false);
    // These two checks must come before any waiting: once the filtered reload has ended the button
    // is hidden, and the greyed state can't be seen.
    EXPECT_TRUE(download->isVisible());
    EXPECT_FALSE(download->isEnabled());
    waitUntil([&] { return rows.tracks().size() == 1; }, "the filtered reload");
    settle();
    EXPECT_EQ(page.counts(), "1 album · 1 titres");
    EXPECT_FALSE(download->isVisible());
}

TEST_F(ArtistPagesTest, AnArtistWithTracksButNoAlbumsShowsOnlyTheTracks) {
    ArtistPageVM& page = openArtist("arY");
    EXPECT_EQ(page.counts(), "0 album · 1 titres");
    EXPECT_FALSE(find(shown, "artistAlbums")->isVisible());
    EXPECT_TRUE(find(shown, "artistTracksHeader")->isVisible());
    EXPECT_FALSE(find(shown, "artistDownload")->isVisible()) << "its one track is here";
}

TEST_F(ArtistPagesTest, AnUnknownArtistIsNotFoundWithAnEmptyTitle) {
    // An unknown id still ends its load; otherwise the wait in openArtist() would not finish.
    ArtistPageVM& page = openArtist("nobody");
    EXPECT_TRUE(find(shown, "artistNotFound")->isVisible());
    EXPECT_FALSE(find(shown, "artistTracks")->isVisible());
    EXPECT_EQ(find(shown, "artistPage")->property("title").toString(), "");
    // The search starts at the not-found item, so the title of another empty state can't be
    // matched instead.
    EXPECT_EQ(find(find(shown, "artistNotFound"), "emptyTitle")->property("text").toString(),
              "Artiste introuvable");
    EXPECT_TRUE(page.notFound());
}

TEST_F(ArtistPagesTest, AClickOnAnArtistCellInTheMainWindowPushesItsPage) {
    app.setSelection(SidebarItem{SidebarItem::Kind::artists, {}});
    load();
    waitUntil(
        [&] {
            // The page may not exist yet on the first tries, so it is looked up before its vm is
            // read.
            return find("artistsPage") &&
                   find("artistsPage")->property("vm").value<ArtistsPageVM*>()->loaded();
        },
        "the artists page loads");
    settle();
    EXPECT_EQ(find("pageTitle")->property("text").toString(), "Artistes");
    QTest::mouseClick(window, Qt::LeftButton, {}, centre(*find(cellOf(window, "Aaron"), "artistCellFrame")));
    // The click only records the request here, so the test makes the navigation itself below.
    ASSERT_EQ(actions.calls, std::vector<std::string>{"navigate(artist arX)"});

    // What the application's actions do with it.
    app.navigate(Route{Route::Kind::artist, "arX"});
    waitUntil([&] { return find("pageTitle")->property("text").toString() == "Aaron"; }, "the artist page");
    EXPECT_TRUE(find("artistPage")->isVisible());
    // The header shows first, then the albums and the tracks as they are read.
    waitUntil([&] { return find("artistCounts")->property("text").toString() == "1 album · 250 titres"; },
              "the artist's tracks");
}

} // namespace
} // namespace lyrelle
