/*
 * Runs the tracks page and the favourites page in real windows over the session's store, and once
 * without a session. Each fixture writes known rows into the server double's account, and its
 * showPage() makes the page and waits for the view model's first load. A test then changes the
 * sort order, the connection or the store and waits for the reload that follows. Reloads end later
 * than the change that caused them, so the checks wait for the expected content before reading the
 * rest. Expected lists are read straight from the store with the same order and filter.
 */
#include "Library/LibraryStore.hpp"
#include "Session/LibrarySession.hpp"
#include "Support/CatalogueBuilder.hpp"
#include "Support/Ids.hpp"
#include "Views/Common/ViewSettings.hpp"
#include "Views/Library/Favorites/FavoritesPageVM.hpp"
#include "Views/Library/Tracks/TracksPageRules.hpp"
#include "Views/Library/Tracks/TracksPageVM.hpp"
#include "Views/ViewFixture.hpp"

#include <QSignalSpy>

namespace lyrelle {
namespace {

using test::idsOf;
using Calls = std::vector<std::string>;

// The tracks page over the server double's account, with one of its tracks downloaded.
class TracksPageTest : public test::SessionViewFixture {
protected:
    TracksPageTest() {
        // The limit of 100000 stands for "all tracks" here and in stored(). The last track by
        // title is the one marked as downloaded.
        downloaded = store().tracks(TrackSort::title, false, 100000, 0).back().id;
        store().transaction([&](SQLiteConnection& db) {
            // Only the database row is written, with no file behind it: the state and the path in
            // the store are enough for the track to be listed offline.
            test::CatalogueWriter(db).add(
                test::DownloadRow{.trackID = downloaded, .state = "done", .relativePath = "A/B/01.flac"});
        });
    }

    void showPage() {
        shown = &pageScene("TracksView", 900);
        vm = find<TracksPageVM>(shown, "tracksPageVM");
        waitUntil([&] { return vm->loaded(); }, "the first load");
        settle();
    }
    std::vector<Track> listed() const { return vm->list()->rows()->tracks(); }
    // The expected content for an order and a filter. listed() above is the page's side of the
    // comparison, and the two are compared whole, so order counts as well as membership.
    std::vector<Track> stored(TrackSort sort, bool filter = false) const {
        return store().tracks(sort, filter, 100000, 0);
    }

    std::string downloaded;
    QQuickWindow* shown = nullptr;
    TracksPageVM* vm = nullptr;
};

TEST_F(TracksPageTest, ChoosingAnOrderInTheMenuReloadsOnceAndKeepsIt) {
    // A store change reloads the page too, and only such a change, even one from before the page's
    // first load whose run waits for the store to settle.
    QSignalSpy revisions(&app, &AppModel::libraryRevisionChanged);
    showPage();
    EXPECT_EQ(vm->sortRaw(), "artist") << "a fresh installation sorts by artist";
    const std::vector<Track> byArtist = stored(TrackSort::artist);
    const std::vector<Track> byTitle = stored(TrackSort::title);
    ASSERT_GT(byArtist.size(), 1u);
    // If both orders gave the same list, the reload by title could not be told from no reload at
    // all.
    ASSERT_NE(idsOf(byArtist), idsOf(byTitle));
    EXPECT_EQ(listed(), byArtist);
    EXPECT_EQ(vm->subtitle(), QString::number(byArtist.size()) + " titres");

    // Created after the first load, so the resets counted from here on are reloads.
    QSignalSpy reloads(vm->list()->rows(), &QAbstractItemModel::modelReset);
    QTest::mouseClick(shown, Qt::LeftButton, {}, centre(*find(shown, "trackSortButton")));
    settle();
    EXPECT_TRUE(find(shown, "trackSort_artist")->property("checked").toBool());
    QQuickItem* byTitleItem = find(shown, "trackSort_title");
    ASSERT_TRUE(byTitleItem->isVisible());
    QTest::mouseClick(shown, Qt::LeftButton, {}, centre(*byTitleItem));
    waitUntil([&] { return reloads.count() >= 1; }, "the reload");
    // Further turns for events, so that a second reload queued behind the first still arrives in
    // time to be counted. The bound checked below is one reload for the choice plus one for each
    // library revision: with two revisions, at most three.
    for (int i = 0; i < 3; ++i) {
        waitUntil([] { return true; }, "events");
    }
    EXPECT_EQ(listed(), byTitle);
    EXPECT_EQ(defaults.string(QStringLiteral("trackSort")), "title");
    EXPECT_TRUE(byTitleItem->property("checked").toBool());
    EXPECT_FALSE(find(shown, "trackSort_artist")->property("checked").toBool());
    // Storing the choice and the page's new key make one reload between them.
    EXPECT_LE(reloads.count(), 1 + revisions.count());

    // A value stored elsewhere that names no order: listed by artist, no row checked.
    context.viewSettings()->setTrackSort(QStringLiteral("Title"));
    waitUntil([&] { return listed() == byArtist; }, "the reload by artist");
    for (const char* raw : {"artist", "title", "recent"}) {
        // The list falls back to artist, but the menu compares the stored value itself, so not
        // even the artist row is checked.
        EXPECT_FALSE(find(shown, QStringLiteral("trackSort_") + raw)->property("checked").toBool()) << raw;
    }
}

// The menu's rows come from the orders' table: each label chooses its order, kept by its raw value.
TEST_F(TracksPageTest, EveryOrderOfTheMenuRoundTripsThroughThePage) {
    showPage();
    const QVariantList orders = vm->sortOrders();
    // The loop below indexes both lists with the same position, so their lengths must agree first.
    ASSERT_EQ(orders.size(), qsizetype(allTrackSorts.size()));
    for (std::size_t at = 0; at < allTrackSorts.size(); ++at) {
        const TrackSort sort = allTrackSorts[at];
        const QVariantMap order = orders[qsizetype(at)].toMap();
        const QString raw = order["raw"].toString();
        SCOPED_TRACE(raw.toStdString());
        EXPECT_EQ(raw.toStdString(), text(sort));
        EXPECT_EQ(order["text"].toString(), TracksPageRules::sortLabel(sort));
        // The menu is opened anew for each order, since choosing a row ends the previous opening.
        QTest::mouseClick(shown, Qt::LeftButton, {}, centre(*find(shown, "trackSortButton")));
        settle();
        QQuickItem* row = find(shown, "trackSort_" + raw);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->property("text").toString(), TracksPageRules::sortLabel(sort));
        QTest::mouseClick(shown, Qt::LeftButton, {}, centre(*row));
        settle();
        EXPECT_EQ(vm->sortRaw(), raw);
        // The way back: the raw value the page keeps must parse to the order it was chosen for, or
        // a restart would sort differently from the menu.
        EXPECT_EQ(TracksPageRules::sort(vm->sortRaw()), sort);
        EXPECT_TRUE(row->property("checked").toBool());
    }
}

TEST_F(TracksPageTest, OfflineOnlyDownloadedTracksShowElseTheDownloadedEmptyStateWithoutShuffle) {
    showPage();
    QQuickItem* shuffle = find(shown, "tracksShuffleButton");
    EXPECT_TRUE(shuffle->isEnabled());
    app.setIsOnline(false);
    waitUntil([&] { return listed().size() == 1; }, "the filtered reload");
    EXPECT_EQ(listed().front().id, downloaded);
    EXPECT_EQ(vm->subtitle(), "1 titres");

    store().transaction([](SQLiteConnection& db) { db.exec("DELETE FROM downloads"); });
    // The raw SQL is followed by an explicit notice, so the reload does not depend on the
    // transaction announcing the change.
    store().notifyChanged();
    waitUntil([&] { return listed().empty(); }, "the reload after the change");
    settle();
    EXPECT_TRUE(find(shown, "tracksEmptyState")->isVisible());
    EXPECT_FALSE(find(shown, "trackList")->isVisible());
    EXPECT_EQ(find(shown, "emptyTitle")->property("text").toString(), "Aucun titre téléchargé");
    EXPECT_EQ(find(shown, "emptyMessage")->isVisible(), false);
    EXPECT_EQ(vm->subtitle(), "0 titres");
    EXPECT_FALSE(shuffle->isEnabled());
    // Called directly because the disabled button lets no click through: the view model has to
    // refuse an empty list by itself.
    vm->shuffle();
    EXPECT_TRUE(actions.calls.empty()) << "nothing to shuffle";

    app.setIsOnline(true);
    waitUntil([&] { return !listed().empty(); }, "the unfiltered reload");
    EXPECT_EQ(vm->emptyTitle(), "Aucun titre");
}

TEST_F(TracksPageTest, ShufflePlaysTheWholeListAndARowPlaysItFromItself) {
    showPage();
    const QString all = test::FakeAppActions::ids(listed());
    QTest::mouseClick(shown, Qt::LeftButton, {}, centre(*find(shown, "tracksShuffleButton")));
    // A list view's rows are children of its content item, in no promised order, so the second row
    // is found by its `index` property and not by its place among the children.
    QQuickItem* rows = find(shown, "trackList")->property("contentItem").value<QQuickItem*>();
    QQuickItem* second = nullptr;
    for (QQuickItem* row : rows->childItems()) {
        if (row->objectName() == "trackRow" && row->property("index").toInt() == 1) {
            second = row;
        }
    }
    ASSERT_NE(second, nullptr);
    QTest::mouseDClick(shown, Qt::LeftButton, {}, centre(*second));
    EXPECT_EQ(actions.calls,
              (Calls{"playShuffled(" + all.toStdString() + ")", "play(" + all.toStdString() + ", 1)"}));
    // Compares addresses, so the shuffled list must be the model's own vector. This holds only
    // while no reload replaces the rows between the click and this check.
    EXPECT_EQ(actions.shuffled, &vm->list()->rows()->tracks()) << "the shown list itself, not a copy";
}

// More tracks than the first page and the next one hold: the first load shows its first page at once
// and adds the others after it, each read after the last row of the one before, into the whole list
// in the stored order; a reload keeps that list shown until its last page, then replaces it at once.
TEST_F(TracksPageTest, ALongListComesPageByPageOnceAndWholeOnReload) {
    // Fills the first page and the next one exactly, so the account's own tracks on top of these
    // force at least a third.
    const auto extra = std::int64_t(TracksPageVM::firstPageRows + TracksPageVM::pageRows);
    store().transaction([&](SQLiteConnection& db) {
        test::CatalogueWriter writer(db);
        for (std::int64_t n = 0; n < extra; ++n) {
            // The values repeat on purpose: n = 0 and n = 97 share the title "Long 0", n = 0 and n
            // = 13 share a creation time, and artist and album are the same throughout. Continuing
            // after the last row of a page must settle such ties, or rows at a page's edge would
            // be skipped or read twice.
            writer.add(test::TrackRow{.id = "long-" + std::to_string(n),
                                      .title = "Long " + std::to_string(n % 97),
                                      .artistID = "ar-long",
                                      .albumID = "al-long",
                                      .createdAt = double(n % 13)});
        }
    });
    const std::vector<Track> byArtist = stored(TrackSort::artist);
    ASSERT_GT(byArtist.size(), std::size_t(extra));
    shown = &pageScene("TracksView", 900);
    vm = find<TracksPageVM>(shown, "tracksPageVM");
    // Waits for the full size and not for loaded(), since the first page is shown before the
    // others have come.
    waitUntil([&] { return listed().size() == byArtist.size(); }, "the whole list");
    EXPECT_EQ(listed(), byArtist);
    EXPECT_EQ(vm->subtitle(), QString::number(byArtist.size()) + " titres");

    QSignalSpy resets(vm->list()->rows(), &QAbstractItemModel::modelReset);
    QSignalSpy added(vm->list()->rows(), &QAbstractItemModel::rowsInserted);
    context.viewSettings()->setTrackSort(QStringLiteral("recent"));
    waitUntil([&] { return resets.count() >= 1; }, "the reload");
    EXPECT_EQ(listed(), stored(TrackSort::recent));
    // No rows inserted means that the reload did not show its pages one by one: the single reset
    // brought the complete list.
    EXPECT_EQ(added.count(), 0);
}

TEST_F(TracksPageTest, RowsKeptWhileScrollingShowTheTrackOfTheirNewPlace) {
    // A window this low shows only a few rows, so going from one end of the list to the other has
    // to replace them all.
    shown = &scene(R"(
        Window {
            width: 900; height: 130
            TracksView { anchors.fill: parent }
        })");
    vm = find<TracksPageVM>(shown, "tracksPageVM");
    waitUntil([&] { return vm->loaded(); }, "the first load");
    auto* list = find(shown, "trackList");
    // With no cache around the visible part, the view does not keep rows far outside it ready in
    // advance.
    list->setProperty("cacheBuffer", 0);
    settle();
    const std::vector<Track> tracks = listed();
    // The indexes of the rows in view, each checked against the track it shows. Asked of the view by
    // place: a row it is still making for its cache is a child of its content already, unplaced and
    // without its track.
    const auto rowsInView = [&] {
        // Takes content coordinates, not window ones, which is why the scan below starts at
        // contentY. The view gives -1 where there is no row.
        const auto indexAt = [&](double y) {
            int index = -1;
            QMetaObject::invokeMethod(list, "indexAt", Q_RETURN_ARG(int, index),
                                      Q_ARG(qreal, list->width() / 2), Q_ARG(qreal, y));
            return index;
        };
        const double top = list->property("contentY").toDouble();
        std::set<int> indexes;
        // Probes every 4 units, close enough to meet each row in view: a list 130 high is probed
        // 33 times, from 0 to 128. The set makes each row count, and be checked, once.
        for (double y = top; y < top + list->height(); y += 4) {
            if (const int index = indexAt(y); index >= 0 && indexes.insert(index).second) {
                QQuickItem* row = nullptr;
                QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row),
                                          Q_ARG(int, index));
                // A missing item compares as an empty id, so it is reported as a failure instead
                // of being dereferenced.
                EXPECT_EQ(row ? row->property("trackId").toString().toStdString() : "",
                          tracks.at(std::size_t(index)).id)
                    << "row " << index;
            }
        }
        return indexes;
    };
    EXPECT_TRUE(rowsInView().contains(0));
    // Read before events run: a reload from a store change of the fixture's may still come, and its
    // reset would bring the list back to its top.
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    EXPECT_TRUE(rowsInView().contains(int(tracks.size()) - 1));
    settle();
    QMetaObject::invokeMethod(list, "positionViewAtBeginning");
    EXPECT_TRUE(rowsInView().contains(0));
    settle();
}

// The favourites page: two favourite tracks (the newer one downloaded) and two favourite albums
// (the newer one with a downloaded track), over the server double's account with its own
// favourites cleared.
class FavoritesPageTest : public test::SessionViewFixture {
protected:
    // Each pair is set up so that order and filter show in the result. The times 200 and 100 put
    // `newer` before `older` and "fa1" before "fa2", and offline only the first of each pair
    // remains.
    FavoritesPageTest() {
        const std::vector<Track> tracks = store().tracks(TrackSort::title, false, 100000, 0);
        older = tracks[0].id;
        newer = tracks[1].id;
        store().transaction([&](SQLiteConnection& db) {
            db.exec("DELETE FROM favorite_tracks");
            db.exec("DELETE FROM favorite_albums");
            test::CatalogueWriter writer(db);
            writer.add(test::ArtistRow{.id = "arF", .name = "Fav"});
            writer.add(test::AlbumRow{.id = "fa1", .title = "Avec", .artistID = "arF"});
            writer.add(test::AlbumRow{.id = "fa2", .title = "Sans", .artistID = "arF"});
            writer.add(test::TrackRow{
                .id = "ft1", .title = "Un", .trackNo = 1, .artistID = "arF", .albumID = "fa1"});
            // This download makes album "fa1" count as present offline. The track is not a
            // favourite itself, so it does not appear among the page's tracks.
            writer.add(test::DownloadRow{.trackID = "ft1", .state = "done", .relativePath = "F/A/01.flac"});
            writer.add(test::DownloadRow{.trackID = newer, .state = "done", .relativePath = "F/B/01.flac"});
            writer.favoriteTrack(older, 100);
            writer.favoriteTrack(newer, 200);
            writer.favoriteAlbum("fa2", 100);
            writer.favoriteAlbum("fa1", 200);
        });
    }

    void showPage() {
        shown = &pageScene("FavoritesView", 900);
        vm = find<FavoritesPageVM>(shown, "favoritesPageVM");
        waitUntil([&] { return vm->loaded(); }, "the first load");
        settle();
    }
    // Changes the store and waits until the page shows `tracks` and `albums`.
    void changeStore(const char* sql, const std::vector<std::string>& tracks,
                     const std::vector<std::string>& albums) {
        // The expected lists must differ from what the page shows before the call. Otherwise the
        // wait below is satisfied at once, before the reload has happened.
        store().transaction([&](SQLiteConnection& db) { db.exec(sql); });
        store().notifyChanged();
        waitUntil([&] { return trackIDs() == tracks && albumIDs() == albums; },
                  "the reload after the change");
        settle();
    }
    std::vector<std::string> trackIDs() const { return idsOf(vm->list()->rows()->tracks()); }
    std::vector<std::string> albumIDs() const {
        std::vector<std::string> ids;
        for (const Album& album : vm->shelf()->albums()->albums()) {
            ids.push_back(album.id);
        }
        return ids;
    }
    // isVisible() takes the parents into account, so an item inside a hidden section is not
    // visible either. The item must exist: a missing one is not the same as a hidden one.
    bool visible(const char* name) const { return find(shown, name)->isVisible(); }

    std::string older;
    std::string newer;
    QQuickWindow* shown = nullptr;
    FavoritesPageVM* vm = nullptr;
};

TEST_F(FavoritesPageTest, NewestFirstOfflineOnlyWhatIsHereAndTheDownloadButtonFollows) {
    showPage();
    EXPECT_EQ(trackIDs(), (std::vector<std::string>{newer, older}));
    EXPECT_EQ(albumIDs(), (std::vector<std::string>{"fa1", "fa2"}));
    EXPECT_TRUE(visible("favoriteAlbumsSection"));
    EXPECT_TRUE(visible("favoriteTracksHeader"));
    EXPECT_FALSE(visible("favoritesEmptyState"));
    QQuickItem* download = find(shown, "downloadFavoritesButton");
    ASSERT_TRUE(download->isEnabled());
    QTest::mouseClick(shown, Qt::LeftButton, {}, centre(*download));
    // The whole list is passed on, with `newer` in it although it is already downloaded.
    EXPECT_EQ(actions.calls, (Calls{"downloadTracks([" + newer + ", " + older + "])"}));

    app.setIsOnline(false);
    // Checked before waiting for the reload: the button follows the connection itself, not the
    // filtered list.
    EXPECT_FALSE(download->isEnabled()) << "nothing can be downloaded offline";
    waitUntil([&] { return trackIDs().size() == 1 && albumIDs().size() == 1; }, "the filtered reload");
    EXPECT_EQ(trackIDs(), (std::vector<std::string>{newer}));
    EXPECT_EQ(albumIDs(), (std::vector<std::string>{"fa1"}));

    app.setIsOnline(true);
    waitUntil([&] { return trackIDs().size() == 2 && albumIDs().size() == 2; }, "the unfiltered reload");
    // The path belongs to the download of `newer`, so the inner query finds that track's id
    // without building the statement from it. Only `older` is removed, which leaves no favourite
    // to download.
    changeStore("DELETE FROM favorite_tracks WHERE track_id <> (SELECT track_id FROM downloads "
                "WHERE rel_path = 'F/B/01.flac')",
                {newer}, {"fa1", "fa2"});
    EXPECT_FALSE(download->isEnabled()) << "every favourite track is here";
}

TEST_F(FavoritesPageTest, EitherSectionAloneNeverTheEmptyStateUntilBothAreEmpty) {
    showPage();
    QQuickItem* download = find(shown, "downloadFavoritesButton");
    changeStore("DELETE FROM favorite_tracks", {}, {"fa1", "fa2"});
    EXPECT_TRUE(visible("favoriteAlbumsSection"));
    EXPECT_FALSE(visible("favoriteTracksHeader"));
    EXPECT_FALSE(visible("favoritesEmptyState"));
    EXPECT_FALSE(download->isEnabled()) << "albums but no tracks";

    // Both statements run in one transaction, so the page goes from albums alone to tracks alone
    // and is not notified of a state in between.
    changeStore("INSERT INTO favorite_tracks (track_id, created_at) VALUES ('ft1', 300);"
                "DELETE FROM favorite_albums",
                {"ft1"}, {});
    EXPECT_FALSE(visible("favoriteAlbumsSection"));
    EXPECT_TRUE(visible("favoriteTracksHeader"));
    EXPECT_FALSE(visible("favoritesEmptyState"));

    changeStore("DELETE FROM favorite_tracks", {}, {});
    EXPECT_TRUE(visible("favoritesEmptyState"));
    EXPECT_FALSE(visible("favoriteTracks"));
    EXPECT_EQ(find(shown, "emptyTitle")->property("text").toString(), "Aucun favori");
    EXPECT_EQ(
        find(shown, "emptyMessage")->property("text").toString(),
        "Le cœur à côté d’un titre ou d’un album l’ajoute ici. Les favoris sont partagés avec le site.");
}

TEST_F(FavoritesPageTest, TheAlbumsAreReadOnlyOnceTheTracksAreShown) {
    // The page is made on demand so that the first load's tracks are watched from the start.
    shown = &scene(R"(
        Window {
            width: 900; height: 600
            Loader { objectName: "holder"; active: false; anchors.fill: parent; sourceComponent: FavoritesView {} }
        })");
    // A Loader makes its component synchronously by default, so the view model can be found on the
    // next line and watched before any event runs.
    find(shown, "holder")->setProperty("active", true);
    vm = find<FavoritesPageVM>(shown, "favoritesPageVM");
    ASSERT_NE(vm, nullptr);
    // A favourite album written as the tracks are assigned is among the same load's albums.
    bool written = false;
    QObject::connect(vm->list()->rows(), &QAbstractItemModel::modelReset, vm, [&] {
        // Writes on the first reset only; a later one must not insert the same album again.
        if (!std::exchange(written, true)) {
            store().transaction([](SQLiteConnection& db) {
                db.exec("INSERT INTO favorite_albums (album_id, created_at) VALUES ('al0', 300)");
            });
        }
    });
    waitUntil([&] { return vm->loaded(); }, "the first load");
    EXPECT_TRUE(written);
    // "al0" carries the time 300, above the 200 and 100 of the fixture's albums, so it comes
    // first. Had the albums been read together with the tracks, it would be absent.
    EXPECT_EQ(albumIDs(), (std::vector<std::string>{"al0", "fa1", "fa2"}));
}

// Without a session the tracks page says it has nothing; the favourites page never loads, so shows
// neither rows nor its empty state.
class PagesWithoutSessionTest : public test::ViewFixture {};

TEST_F(PagesWithoutSessionTest, TheTracksPageIsEmptyAndTheFavouritesPageBlank) {
    QQuickWindow& shown = scene(R"(
        Window {
            width: 900; height: 600
            Row {
                anchors.fill: parent
                TracksView { width: 450; height: 600 }
                FavoritesView { width: 450; height: 600 }
            }
        })");
    auto* tracks = find<TracksPageVM>(&shown, "tracksPageVM");
    // Only the tracks page can be waited for, since the favourites page has no load whose end
    // could be awaited. Its state is read after the window has settled.
    waitUntil([&] { return tracks->loaded(); }, "the tracks page's load");
    settle();
    EXPECT_TRUE(find(&shown, "tracksEmptyState")->isVisible());
    EXPECT_EQ(tracks->subtitle(), "0 titres");
    auto* favorites = find<FavoritesPageVM>(&shown, "favoritesPageVM");
    EXPECT_FALSE(favorites->loaded());
    EXPECT_FALSE(find(&shown, "favoritesEmptyState")->isVisible());
    EXPECT_EQ(favorites->list()->rows()->rowCount(), 0);
}

TEST_F(TracksPageTest, TheMainWindowShowsBothPagesWithTheirTitlesAndToolbars) {
    // Selected before the window is loaded, so the tracks page is the first one its detail column
    // shows.
    app.setSelection(SidebarItem{SidebarItem::Kind::tracks, {}});
    load();
    const QString count = QString::number(stored(TrackSort::artist).size()) + " titres";
    // The subtitle item may not exist yet in the first rounds, so the condition tests for it
    // before reading its text.
    waitUntil([&] { return find("pageSubtitle") && find("pageSubtitle")->property("text") == count; },
              "the tracks page loads in the detail column");
    EXPECT_EQ(find("pageTitle")->property("text").toString(), "Titres");
    EXPECT_TRUE(find("tracksShuffleButton")->isVisible());
    EXPECT_TRUE(find("trackSortButton")->isVisible());
    EXPECT_NE(find("trackRow"), nullptr);

    app.setSelection(SidebarItem{SidebarItem::Kind::favorites, {}});
    settle();
    EXPECT_EQ(find("pageTitle")->property("text").toString(), "Favoris");
    EXPECT_EQ(find("pageSubtitle")->property("text").toString(), "");
    EXPECT_TRUE(find("downloadFavoritesButton")->isVisible());
    // Null, not hidden: the tracks page's toolbar goes away with its page.
    EXPECT_EQ(find("trackSortButton"), nullptr);
}

} // namespace
} // namespace lyrelle
