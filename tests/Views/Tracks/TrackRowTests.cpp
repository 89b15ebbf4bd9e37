/*
 * Checks track rows drawn by real QML: what they show for the state of their track, and which
 * operations their clicks, menus and accessibility action ask for. The fixture opens a window with
 * two rows over a `TrackListVM`; the tests then change the model, send pointer events or call the
 * view model, and read back row properties, window pixels or the operations recorded in `actions`.
 * A change needs `settle()` before the rows are read, since bindings run and items are placed only
 * while events are handled and a frame is prepared. The model has no session, so going offline
 * leaves the rows unplayable.
 */
#include "Audio/PlaybackController.hpp"
#include "Views/MessageLog.hpp"
#include "Views/Tracks/TrackListVM.hpp"
#include "Views/ViewFixture.hpp"

#include <QDir>
#include <QQmlProperty>
#include <QSignalSpy>
#include <functional>

namespace lyrelle {
namespace {

// A list of track rows over a real model, with recorded operations.
class TrackRowTest : public test::ViewFixture {
protected:
    TrackRowTest() {
        shown = &scene(R"(
            Window {
                width: 700; height: 200; color: "white"
                TrackListVM { id: tracks; objectName: "tracks"; context: AppContext }
                ListView {
                    anchors.fill: parent
                    model: tracks.rows
                    delegate: TrackRow { vm: tracks; width: ListView.view.width; showArtist: true; showAlbum: true; showArtwork: true }
                }
            })");
        // The view model is made by the QML text, so the tests reach it by its object name and
        // fill the same instance the rows are bound to.
        vm = find<TrackListVM>(shown, "tracks");
        Track first{.id = "a",
                    .title = "Premier",
                    .durationMs = 185'000,
                    .artistID = "ar",
                    .artistName = "Artiste",
                    .albumID = "al"};
        first.albumTitle = "Album";
        first.codec = "flac";
        first.bitDepth = 24;
        first.sampleRate = 96000;
        first.favorite = true;
        // The two tracks differ on purpose: the first is a favourite with artist and album but no
        // download state, the second is downloaded and has none of these. Several tests use one
        // row as the counter-example of the other.
        Track second{.id = "b", .title = "Second", .downloadState = DownloadState::done};
        vm->rows()->setTracks({first, second}, {1, 2});
        // The pointer starts below the rows.
        QTest::mouseMove(shown, QPoint(690, 190));
        // Creates and places the delegates: `row()` needs at least one of them to exist.
        settle();
    }

    // Takes the parent of whichever row is found first and searches its children by their `index`
    // property, since the order of the children need not be that of the list. Null when no
    // delegate has that index.
    QQuickItem* row(int at) const {
        QQuickItem* found = nullptr;
        for (QQuickItem* item : find(shown, "trackRow")->parentItem()->childItems()) {
            if (item->objectName() == "trackRow" && item->property("index").toInt() == at) {
                found = item;
            }
        }
        return found;
    }
    static QString symbol(QQuickItem* row) { return row->property("stateSymbol").toString(); }
    static QString number(QQuickItem* row) { return row->property("stateText").toString(); }
    // How many pixels of the window's picture inside `area` of `row` (in the row's coordinates)
    // `matches` accepts.
    int pixels(QQuickItem* row, const QRectF& area, const std::function<bool(const QColor&)>& matches) const {
        // Takes a fresh picture at each call, so a count reflects the last settled state. Scene
        // coordinates are used directly as picture coordinates, which holds at a device pixel
        // ratio of 1.
        const QImage picture = shown->grabWindow();
        const QRect inWindow = row->mapRectToScene(area).toAlignedRect();
        int found = 0;
        // `bottom()` and `right()` of a QRect are its last pixels, hence the inclusive bounds. In
        // the first row, at the top of the window, the area (86, 28, 100, 6) covers x 86 to 185
        // and y 28 to 33: 600 pixels.
        for (int y = inWindow.top(); y <= inWindow.bottom(); ++y) {
            for (int x = inWindow.left(); x <= inWindow.right(); ++x) {
                found += matches(picture.pixelColor(x, y));
            }
        }
        return found;
    }
    // `pink` and `accent` cannot both accept a pixel, as one wants red above 200 and the other
    // below 100. The white background fails both: its green is too high for the first, its red for
    // the second.
    static bool pink(const QColor& colour) {
        return colour.red() > 200 && colour.green() < 120 && colour.blue() > 60 && colour.blue() < 150;
    }
    static bool accent(const QColor& colour) {
        return colour.red() < 100 && colour.blue() > 200 && colour.green() < 190;
    }
    // Lightness is the mean of the strongest and weakest channel: 255 for white, 127 for a pure
    // blue. Coloured pixels therefore count as ink too, and the background does not.
    static bool ink(const QColor& colour) { return colour.lightness() < 200; }

    // Owned by the engine, as is the view model within it; neither pointer may be used once the
    // fixture has reset the engine.
    QQuickWindow* shown = nullptr;
    TrackListVM* vm = nullptr;
};

TEST_F(TrackRowTest, ANewLoadOfTheSameTracksChangesOnlyTheRowsThatMoved) {
    TrackListModel& rows = *vm->rows();
    QSignalSpy resets(&rows, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&rows, &QAbstractItemModel::dataChanged);
    // A copy, so that the edits below reach the model only through `setTracks`, which has to find
    // the differences itself.
    std::vector<Track> same = rows.tracks();
    rows.setTracks(same, {1, 2});
    EXPECT_EQ(changes.count(), 0) << "nothing new";
    same[1].favorite = true;
    rows.setTracks(same, {1, 2});
    ASSERT_EQ(changes.count(), 1);
    // A spy is indexed by emission, then by argument: the first and the last changed index are
    // both row 1, so row 0 was left alone.
    EXPECT_EQ(changes[0][0].value<QModelIndex>().row(), 1);
    EXPECT_EQ(changes[0][1].value<QModelIndex>().row(), 1);
    EXPECT_TRUE(rows.tracks()[1].favorite);
    rows.setTracks(same, {3, 2});
    EXPECT_EQ(changes.count(), 2) << "another number";
    EXPECT_EQ(resets.count(), 0) << "a list view keeps its place";

    // Other tracks, or the same in another order, are a new list.
    std::swap(same[0], same[1]);
    rows.setTracks(same);
    EXPECT_EQ(resets.count(), 1);
}

TEST_F(TrackRowTest, HoverShowsThePlaySignOnlyOnPlayableRows) {
    EXPECT_EQ(number(row(0)), "1");
    // 185,000 ms are 185 s, or 3 minutes and 5 seconds.
    EXPECT_EQ(vm->rows()->data(vm->rows()->index(0), TrackListModel::durationTextRole), "3:05");
    // The heart on the favourite only, the artist's line below the title only where there is one.
    const QRectF rightHalf(row(0)->width() / 2, 0, row(0)->width() / 2, row(0)->height());
    EXPECT_GT(pixels(row(0), rightHalf, pink), 5);
    EXPECT_EQ(pixels(row(1), rightHalf, pink), 0);
    const QRectF belowTitle(86, 28, 100, 6);
    EXPECT_GT(pixels(row(0), belowTitle, ink), 5);
    EXPECT_EQ(pixels(row(1), belowTitle, ink), 0) << "no artist: one line";
    // The play sign replaces the number in the hovered row, so the symbol and the text are checked
    // together.
    hover(row(0));
    EXPECT_EQ(symbol(row(0)), "play.fill");
    EXPECT_EQ(number(row(0)), "");
    EXPECT_EQ(symbol(row(1)), "");
    EXPECT_DOUBLE_EQ(row(0)->opacity(), 1);

    app.setIsOnline(false); // no session: nothing plays
    // The pointer has not moved: the sign gives way to the number only because the row stopped
    // being playable.
    settle();
    EXPECT_DOUBLE_EQ(row(0)->opacity(), 0.38);
    EXPECT_EQ(symbol(row(0)), "") << "hovered, but not playable";
    EXPECT_EQ(number(row(0)), "1");
}

TEST_F(TrackRowTest, TheDownloadIndicatorShowsForAStoredStateOrARunningDownload) {
    const auto indicatorPart = [](QQuickItem* row, const char* name) {
        QQuickItem* part = find(row, name);
        // A part that was never created and one that is hidden, itself or through a parent, both
        // count as not shown.
        return part && part->isVisible();
    };
    EXPECT_TRUE(indicatorPart(row(1), "indicatorSymbol"));
    EXPECT_FALSE(indicatorPart(row(0), "indicatorSymbol"));
    EXPECT_FALSE(indicatorPart(row(0), "indicatorRing"));

    // A download started after the list was read: no stored state in the row, but its progress.
    app.setLiveProgress({{"a", LiveProgress{.received = 50, .total = 100}}});
    settle();
    EXPECT_TRUE(indicatorPart(row(0), "indicatorRing"));
    app.setLiveProgress({});
    settle();
    EXPECT_FALSE(indicatorPart(row(0), "indicatorRing"));
}

TEST_F(TrackRowTest, DoubleClickPlaysOnlineAndExplainsOffline) {
    QTest::mouseDClick(shown, Qt::LeftButton, Qt::NoModifier, centre(*row(1)));
    // A double click plays the whole list from the clicked row, whereas "Lire" in the menu plays
    // that track alone.
    EXPECT_EQ(actions.calls, (std::vector<std::string>{"play([a, b], 1)"}));

    app.setIsOnline(false);
    settle();
    // Drops the online call, so that the comparison below sees only what the offline double click
    // did.
    actions.calls.clear();
    QTest::mouseDClick(shown, Qt::LeftButton, Qt::NoModifier, centre(*row(1)));
    EXPECT_EQ(actions.calls, (std::vector<std::string>{"toast"}));
    ASSERT_EQ(actions.toasts.size(), 1u);
    EXPECT_EQ(actions.toasts[0].first,
              "Ce titre n’est pas téléchargé : il sera lisible au retour de la connexion.");
    EXPECT_FALSE(actions.toasts[0].second);

    // The accessibility action plays without the offline test.
    QObject* accessible = test::accessibleOf(row(1));
    ASSERT_NE(accessible, nullptr);
    // The name joins title and artist; this track has no artist, so nothing follows the comma.
    EXPECT_EQ(accessible->property("name").toString(), "Second, ");
    QMetaObject::invokeMethod(accessible, "pressAction");
    EXPECT_EQ(actions.calls.back(), "play([a, b], 1)");
}

TEST_F(TrackRowTest, RightClickOpensTheTrackMenuAndItsItemsAct) {
    QTest::mouseClick(shown, Qt::RightButton, Qt::NoModifier, centre(*row(0)));
    settle();
    // A Menu is a popup, not a QQuickItem, so it must be looked up as a plain QObject; the default
    // type of `find` would give null.
    auto* menu = find<QObject>(row(0), "trackMenu");
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->property("opened").toBool());
    // Playback (3), separator, download, separator, favourite, playlists, separator, album, artist.
    EXPECT_EQ(menu->property("count").toInt(), 11);
    EXPECT_EQ(test::misalignedItems(menu), "") << "the texts line up, the submenu's included";

    QQuickItem* album = nullptr;
    for (QObject* child : menu->findChildren<QObject*>()) {
        // The object name does not tell the entries apart, so the text picks the one wanted.
        if (child->objectName() == "trackMenuItem" &&
            child->property("text").toString() == "Afficher l’album") {
            album = qobject_cast<QQuickItem*>(child);
        }
    }
    ASSERT_NE(album, nullptr);
    QTest::mouseClick(shown, Qt::LeftButton, Qt::NoModifier, centre(*album));
    settle();
    EXPECT_EQ(actions.calls, (std::vector<std::string>{"navigate(album al)"}));
    EXPECT_FALSE(menu->property("opened").toBool());

    // Opened again for the other row, the menu is built anew.
    QTest::mouseClick(shown, Qt::RightButton, Qt::NoModifier, centre(*row(1)));
    settle();
    auto* second = find<QObject>(row(1), "trackMenu");
    ASSERT_NE(second, nullptr);
    // Still 11, although this track has neither album nor artist, and its removal takes the place
    // of the download.
    EXPECT_EQ(second->property("count").toInt(), 11);
    const QList<QObject*> items = second->findChildren<QObject*>();
    // Children without a `text` property give an empty string, so they can be asked like the
    // others.
    EXPECT_TRUE(std::any_of(items.begin(), items.end(), [](QObject* item) {
        return item->property("text").toString() == "Supprimer le téléchargement";
    })) << "downloaded: removal in place of the download";
}

TEST_F(TrackRowTest, AClickInTheMenusSubmenuAddsToThatPlaylist) {
    app.setPlaylists({Playlist{.id = "p1", .name = "Rock"}, Playlist{.id = "p2", .name = "Jazz"}});
    // Created before the menu opens, so that messages logged while the menu and its submenu are
    // built and used are caught.
    const test::MessageLog log;
    QTest::mouseClick(shown, Qt::RightButton, Qt::NoModifier, centre(*row(0)));
    settle();
    QQuickItem* add = test::menuItemTitled(find<QObject>(row(0), "trackMenu"), "Ajouter à une liste");
    ASSERT_NE(add, nullptr);
    QTest::mouseClick(shown, Qt::LeftButton, Qt::NoModifier, centre(*add));
    settle();
    auto* submenu = add->property("subMenu").value<QObject*>();
    ASSERT_TRUE(submenu && submenu->property("opened").toBool());
    QQuickItem* jazz = test::menuItemTitled(submenu, "Jazz");
    ASSERT_NE(jazz, nullptr);
    QTest::mouseClick(shown, Qt::LeftButton, Qt::NoModifier, centre(*jazz));
    settle();
    EXPECT_EQ(actions.calls, (std::vector<std::string>{"addToPlaylist(p2, [a])"}));
    EXPECT_TRUE(log.messages().isEmpty()) << log.messages().join('\n').toStdString();
}

TEST_F(TrackRowTest, TheMenuActsOnTheTracksItWasBuiltFor) {
    app.setPlaylists({Playlist{.id = "p1", .name = "Rock"}});
    vm->setProperty("playlistRemoval", true);
    QSignalSpy removals(vm, &TrackListVM::removeRequested);
    const auto choose = [this](int row, const QString& title) {
        // `trigger` gets positions but no row: it acts on the tracks of the last `menuFor`, so the
        // two calls must stay paired. The child is -1 for a top-level entry; "Rock" is found
        // inside the submenu and needs both numbers.
        const auto [entry, child] = test::entryTitled(vm->menuFor(row), title);
        // A failed assertion leaves only this lambda, which keeps `trigger` from getting -1; the
        // test itself goes on.
        ASSERT_GE(entry, 0) << title.toStdString();
        vm->trigger(entry, child);
    };
    for (const char* title : {"Lire", "Lire ensuite", "Ajouter à la file d’attente", "Télécharger",
                              "Retirer des favoris", "Rock", "Afficher l’artiste"}) {
        choose(0, title);
    }
    EXPECT_EQ(actions.calls, (std::vector<std::string>{"play([a], 0)", "playNext([a])", "addToQueue([a])",
                                                       "downloadTracks([a])", "toggleFavorite([a])",
                                                       "addToPlaylist(p1, [a])", "navigate(artist ar)"}));
    choose(1, "Nouvelle liste…");
    // A new playlist goes through the shared request instead of an operation, which is why seven
    // calls are still expected below.
    ASSERT_TRUE(request.tracks().has_value());
    EXPECT_EQ(request.tracks()->at(0).id, "b");
    choose(1, "Supprimer le téléchargement");
    EXPECT_EQ(actions.calls.size(), 7u) << "no session: nothing removed, nothing said";
    choose(1, "Retirer de cette liste");
    ASSERT_EQ(removals.count(), 1);
    EXPECT_EQ(removals[0][0].toInt(), 1);
    EXPECT_EQ(removals[0][1].toString(), "b") << "the row's track";
}

TEST_F(TrackRowTest, DragsOutTheTrackIdAsPlainText) {
    // `Drag` is an attached property: its name can be resolved only with the row's QML context,
    // which knows the imports.
    const QVariantMap payload = QQmlProperty::read(row(0), "Drag.mimeData", qmlContext(row(0))).toMap();
    EXPECT_EQ(payload, (QVariantMap{{"text/plain", "a"}}));
    EXPECT_EQ(QQmlProperty::read(row(0), "Drag.dragType", qmlContext(row(0))).toInt(),
              int(Qt::CopyAction) - 1 + 1)
        << "Drag.Automatic: a drag the desktop and the sidebar see";
}

TEST_F(TrackRowTest, TheCurrentTrackShowsTheSpeakerInTheAccentColour) {
    Track current = vm->rows()->tracks()[1];
    // The track is at position 0 of the queue but in row 1 of the list, so a row that compared
    // positions would mark the wrong track.
    app.playback().play({current}, 0, false);
    settle();
    EXPECT_TRUE(symbol(row(1)).startsWith("speaker")) << symbol(row(1)).toStdString();
    // The title and the speaker in the accent colour.
    EXPECT_GT(pixels(row(1), QRectF(86, 0, 100, row(1)->height()), accent), 20);
    EXPECT_GT(pixels(row(1), QRectF(8, 0, 24, row(1)->height()), accent), 5);
    EXPECT_EQ(pixels(row(0), QRectF(0, 0, 200, row(0)->height()), accent), 0);
    hover(row(1));
    EXPECT_TRUE(symbol(row(1)).startsWith("speaker")) << "the current track beats the hover";

    // Not a check: the rows for a person to look at.
    const QDir folder(qEnvironmentVariable("LYRELLE_TEST_TMP", QDir::tempPath()) + "/view-sheets");
    // Saving an image does not create its directory, so the folder is made first.
    folder.mkpath(".");
    EXPECT_TRUE(shown->grabWindow().save(folder.filePath("track-rows.png")));
}

} // namespace
} // namespace lyrelle
