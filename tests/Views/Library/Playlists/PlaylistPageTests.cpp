/*
 * Checks the playlist page in two layers: the functions of PlaylistPageRules against tables of
 * expected values, then the QML page and its view model over the session's store. A gesture on the
 * page changes its own rows at once, while the write it asks for is only recorded in `actions`;
 * applyEdits() then replays the recorded edits through the application model and waits until page
 * and store agree. Most page tests therefore go from showPage() to a gesture, to the recorded
 * calls, to applyEdits() and finally to the store. Lists are compared by entry id, which is
 * distinct from the id of the track the entry holds.
 */
#include "Library/Format.hpp"
#include "Library/LibraryStore.hpp"
#include "Session/LibrarySession.hpp"
#include "Support/CatalogueBuilder.hpp"
#include "Views/Library/Playlists/PlaylistPageRules.hpp"
#include "Views/Library/Playlists/PlaylistPageVM.hpp"
#include "Views/ViewFixture.hpp"

#include <QMimeData>

namespace lyrelle {
namespace {

using Calls = std::vector<std::string>;
using PlaylistPageRules::OfflineButton;

// The expected durations come from Format::longDuration itself, so the table pins how the line is
// put together (count, separator, suffix) and not the wording of a duration. A count of 1 still
// reads "1 titres": the line has no singular.
TEST(PlaylistPageRulesTest, InfoLineCountsEveryEntryAndSaysWhenTheServerDoesNotHaveTheList) {
    const QString zero = QString::fromStdString(Format::longDuration(0));
    const struct {
        std::size_t count;
        std::int64_t durationMs;
        bool pending;
        QString line;
    } cases[] = {
        {0, 0, false, "0 titres · " + zero},
        {0, 0, true, "0 titres · " + zero + " · pas encore envoyée au cluster"},
        {1, 61'000, false, "1 titres · " + QString::fromStdString(Format::longDuration(61'000))},
        {12, 3'723'000, true,
         "12 titres · " + QString::fromStdString(Format::longDuration(3'723'000)) +
             " · pas encore envoyée au cluster"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PlaylistPageRules::infoLine(c.count, c.durationMs, c.pending), c.line)
            << c.line.toStdString();
    }
}

// The pin decides first. Pinned, the label is a count until nothing is missing: 4 of 10 gives
// "4/10", while 10 of 10 and also 0 of 0 give "Téléchargée", connection or not. Unpinned, the
// label is constant and only the fourth value varies: 3 of 10 is true online and false offline, 10
// of 10 is true even offline, and an empty list is false even online. The last value equals the
// pin in every row.
TEST(PlaylistPageRulesTest, OfflineButtonFollowsThePinTheDownloadsAndTheConnection) {
    const QString help = "Cette liste est gardée hors ligne : les titres qu’on y ajoute sont téléchargés "
                         "aussi. Cliquez pour arrêter.";
    const struct {
        const char* name;
        bool pinned;
        std::int64_t downloaded;
        std::size_t count;
        bool online;
        OfflineButton button;
    } cases[] = {
        {"pinned mid-way", true, 4, 10, true, {"4/10", "arrow.down.circle.dotted", help, true, true}},
        {"pinned, offline", true, 4, 10, false, {"4/10", "arrow.down.circle.dotted", help, true, true}},
        {"pinned, all here", true, 10, 10, true, {"Téléchargée", "checkmark.circle.fill", help, true, true}},
        {"pinned, empty", true, 0, 0, true, {"Téléchargée", "checkmark.circle.fill", help, true, true}},
        {"online", false, 3, 10, true, {"Télécharger la liste", "arrow.down.circle", {}, true, false}},
        {"offline, some missing",
         false,
         3,
         10,
         false,
         {"Télécharger la liste", "arrow.down.circle", {}, false, false}},
        {"offline, all here",
         false,
         10,
         10,
         false,
         {"Télécharger la liste", "arrow.down.circle", {}, true, false}},
        {"empty", false, 0, 0, true, {"Télécharger la liste", "arrow.down.circle", {}, false, false}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PlaylistPageRules::offlineButton(c.pinned, c.downloaded, c.count, c.online), c.button)
            << c.name;
    }
}

TEST(PlaylistPageRulesTest, EditsMoveAndRemoveEntries) {
    // Entry "a" holds track "t-a", so a function that compared or returned track ids in place of
    // entry ids would fail here.
    const auto entries = [](std::initializer_list<const char*> ids) {
        std::vector<PlaylistEntry> made;
        for (const char* id : ids) {
            made.push_back({.id = id, .track = Track{.id = std::string("t-") + id}});
        }
        return made;
    };
    const auto ids = [](const std::vector<PlaylistEntry>& list) { return PlaylistPageRules::entryIDs(list); };
    const auto abcd = entries({"a", "b", "c", "d"});
    using Ids = std::vector<std::string>;
    // The second index is the entry's place in the finished list: "a" leaves row 0 and ends at
    // index 2, behind "b" and "c".
    EXPECT_EQ(ids(PlaylistPageRules::moved(abcd, 0, 2)), (Ids{"b", "c", "a", "d"}));
    EXPECT_EQ(ids(PlaylistPageRules::moved(abcd, 3, 0)), (Ids{"d", "a", "b", "c"}));
    // With four entries the last valid destination is 3. An index of 4 does not append: the list
    // comes back unchanged.
    EXPECT_EQ(ids(PlaylistPageRules::moved(abcd, 1, 4)), (Ids{"a", "b", "c", "d"})) << "out of range";
    // Row numbers refer to the list as passed in, in whatever order they are given. Rows 3 and 1
    // are "d" and "b", and removing one must not shift the other; row 7 does not exist and is
    // ignored.
    EXPECT_EQ(ids(PlaylistPageRules::withoutRows(abcd, {3, 1, 7})), (Ids{"a", "c"}));
    // Every entry with the id goes, not just the first: both "a" rows disappear.
    EXPECT_EQ(ids(PlaylistPageRules::withoutEntry(entries({"a", "b", "a", "c"}), "a")), (Ids{"b", "c"}));
}

// The sync that follows an edit would send the playlist created here to the server, which gives it
// the server's id: the page's tests end before it.
class SessionWithoutSyncAfterEdits : public test::SyncedSessionModel {
protected:
    // An hour outlasts a test run, so the debounce that an edit starts does not end while a test
    // is looking at the page.
    SessionWithoutSyncAfterEdits() { timings.syncDebounce = std::chrono::hours(1); }
};

// The page of a playlist of five of the server double's tracks, created on this computer.
class PlaylistPageTest : public test::ViewsOver<SessionWithoutSyncAfterEdits> {
protected:
    // Takes six tracks in title order: the first five become the playlist and the sixth stays out
    // of it as `spare`, for the test that adds a track behind the page's back. The server double
    // must therefore hold at least six tracks.
    PlaylistPageTest() {
        for (const Track& track : store().tracks(TrackSort::title, false, 6, 0)) {
            trackIDs.push_back(track.id);
        }
        spare = trackIDs.back();
        trackIDs.pop_back();
        playlistID = store().createPlaylist("Matin", trackIDs);
        awaitStorePass();
    }

    // Until the model has noted the store's last change and the library revision has moved after
    // it. A page shown before that reloads once more when it does, and a reload clears the
    // selection, which a loaded machine let land between a test's clicks and its checks.
    void awaitStorePass() {
        // The order of the two signals matters, so both are logged in one list. The connections
        // use `noting` as their context; it is declared after `seen` and so destroyed first, which
        // cuts the lambdas off before the list they write to is gone.
        std::vector<std::string> seen;
        QObject noting;
        QObject::connect(model.get(), &AppModel::storeChanged, &noting, [&] { seen.push_back("change"); });
        QObject::connect(model.get(), &AppModel::libraryRevisionChanged, &noting,
                         [&] { seen.push_back("revision"); });
        waitUntil(
            [&] {
                // A revision counts only when it comes after the first change: "revision, change"
                // keeps waiting, "revision, change, revision" is enough.
                const auto change = std::ranges::find(seen, "change");
                return change != seen.end() && std::find(change, seen.end(), "revision") != seen.end();
            },
            "the store's change reaches the model");
    }

    // Uses playlistID as it stands at the call, so a test that wants another playlist assigns the
    // member first, as the empty playlist's test does. `shown`, `page` and `vm` are usable only
    // after this has run.
    void showPage() {
        shown = &scene(R"(
            Window {
                width: 900; height: 900; color: "white"
                PlaylistView { objectName: "page"; anchors.fill: parent }
            })");
        page = find(shown, "page");
        page->setProperty("playlistID", QString::fromStdString(playlistID));
        vm = find<PlaylistPageVM>(shown, "playlistPageVM");
        waitUntil([&] { return vm->loaded(); }, "the first load");
        settle();
    }
    // What the store holds, read afresh on each call. shownIDs() below is what the page displays;
    // between a gesture and applyEdits() the two differ, and several tests rely on comparing them.
    std::vector<std::string> stored() const {
        return PlaylistPageRules::entryIDs(store().playlistEntries(playlistID));
    }
    std::vector<std::string> shownIDs() const { return PlaylistPageRules::entryIDs(vm->entries()); }
    // Called by name because the list view's C++ class is private to Qt. A list view makes items
    // only for rows in or near its visible part and gives null for others, so the index must be
    // one of the rows on screen.
    QQuickItem* rowAt(int index) const {
        QQuickItem* item = nullptr;
        QMetaObject::invokeMethod(find(shown, "playlistTracks"), "itemAtIndex",
                                  Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, index));
        return item;
    }
    // The edit the page asked for, carried out by the application model, then the page's reload.
    void applyEdits() {
        // Edits run in the order the gestures made them. Each carries the list the page had last
        // read along with the edited one, which lets an entry the user removed be told from one
        // the page had never seen.
        for (const auto& edit : actions.edits) {
            const auto strings = [](const QStringList& list) {
                std::vector<std::string> out;
                for (const QString& each : list) {
                    out.push_back(each.toStdString());
                }
                return out;
            };
            app.editPlaylistEntries(edit.playlistID.toStdString(), strings(edit.known), strings(edit.edited));
        }
        // Cleared so that a second applyEdits() in the same test does not replay old edits.
        // `actions.calls` is left alone and keeps growing.
        actions.edits.clear();
        // The page must also show at least one entry, so this helper cannot follow an edit that
        // empties the playlist: the wait would not end successfully.
        waitUntil([&] { return shownIDs() == stored() && !vm->entries().empty(); },
                  "the reload after the edit");
    }
    // Sends the sequence a real drag produces. Qt Quick picks the receiving items on enter and
    // move and delivers the drop to those, so a drop sent alone would reach no one. The events
    // keep a pointer to `data`, which must live until the calls return.
    void dropOn(QQuickItem* target, const QMimeData& data) {
        const QPoint at = centre(*target);
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(shown, &enter);
        QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(shown, &move);
        QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(shown, &drop);
        EXPECT_TRUE(drop.isAccepted());
        settle();
    }

    std::vector<std::string> trackIDs;
    std::string spare;
    std::string playlistID;
    // Null until showPage() fills them.
    QQuickWindow* shown = nullptr;
    QQuickItem* page = nullptr;
    PlaylistPageVM* vm = nullptr;
};

TEST_F(PlaylistPageTest, TheHeaderAndRowsShowThePlaylistAndPlayIt) {
    showPage();
    const std::vector<PlaylistEntry> entries = store().playlistEntries(playlistID);
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(page->property("title").toString(), "Matin");
    // The last argument is true because the playlist was made on this computer and no sync has
    // sent it to the server yet.
    EXPECT_EQ(find(shown, "playlistInfo")->property("text").toString(),
              PlaylistPageRules::infoLine(5, PlaylistPageRules::totalDurationMs(entries), true));
    EXPECT_TRUE(vm->infoLine().endsWith(" · pas encore envoyée au cluster"));
    EXPECT_FALSE(find(shown, "playlistEmptyText")->isVisible());
    // Row numbers shown to the user start at 1, so index 4 reads 5.
    EXPECT_EQ(vm->list()->rows()->data(vm->list()->rows()->index(4), TrackListModel::numberRole).toInt(), 5);

    QStringList ids;
    for (const std::string& id : trackIDs) {
        ids.append(QString::fromStdString(id));
    }
    const std::string all = "[" + ids.join(", ").toStdString() + "]";
    vm->list()->activate(4);
    QTest::mouseClick(shown, Qt::LeftButton, {}, centre(*find(shown, "playlistShuffle")));
    vm->play();
    // Each way of playing hands over the whole playlist in its own order. Activating a row adds
    // that row's index as the start, play() starts at 0, and shuffling is left to the receiver of
    // playShuffled.
    EXPECT_EQ(actions.calls,
              (Calls{"play(" + all + ", 4)", "playShuffled(" + all + ")", "play(" + all + ", 0)"}));
}

TEST_F(PlaylistPageTest, EachGestureWritesOnceAgainstTheEntriesLastRead) {
    showPage();
    const std::vector<std::string> e = stored();
    const QString known =
        QString::fromStdString("[" + e[0] + ", " + e[1] + ", " + e[2] + ", " + e[3] + ", " + e[4] + "]");
    // Builds the text of the expected call from positions in the original list `e`. `known` is the
    // same in each call, because no reload happens between the first three gestures: the page
    // keeps naming the five entries it last read, not its own intermediate rows.
    const auto call = [&](std::initializer_list<int> order) {
        std::string edited;
        for (int at : order) {
            edited += (edited.empty() ? "" : ", ") + e[std::size_t(at)];
        }
        return "editPlaylistEntries(" + playlistID + ", " + known.toStdString() + " -> [" + edited + "])";
    };

    vm->move(0, 2);
    EXPECT_EQ(shownIDs(), (std::vector{e[1], e[2], e[0], e[3], e[4]})) << "the rows change at once";
    vm->select(1, Qt::NoModifier);
    vm->select(3, Qt::ControlModifier);
    EXPECT_EQ(vm->selectedRows(), (QList<int>{1, 3}));
    vm->removeSelected();
    // Gives the number that trigger() takes for the row's removal entry. The checks for zero or
    // more make sure the entry was found before it is triggered.
    const auto removalFromMenu = [&](int row) {
        return test::entryTitled(vm->list()->menuFor(row), "Retirer de cette liste").first;
    };
    // The third entry again, from its row's menu.
    const int removal = removalFromMenu(1);
    ASSERT_GE(removal, 0);
    vm->list()->trigger(removal);
    // Traced by original position: moving row 0 to 2 gives 1 2 0 3 4; removing rows 1 and 3 of
    // that takes out 2 and 3 and leaves 1 0 4; the menu on row 1 of that takes out 0 and leaves 1
    // 4. Two selected rows make one call, not two.
    EXPECT_EQ(actions.calls, (Calls{call({1, 2, 0, 3, 4}), call({1, 0, 4}), call({1, 4})}));
    EXPECT_EQ(shownIDs(), (std::vector{e[1], e[4]}));
    applyEdits();
    EXPECT_EQ(stored(), (std::vector{e[1], e[4]}));

    // A menu opened on a row that then shows another track removes nothing.
    const int stale = removalFromMenu(0);
    ASSERT_GE(stale, 0);
    // The menu was made for e[1] in row 0. After this move row 0 shows e[4], so acting on the row
    // number alone would remove an entry the user never pointed at.
    vm->move(0, 1);
    vm->list()->trigger(stale);
    // Three calls from the first part, which applyEdits() did not clear, plus this move.
    EXPECT_EQ(actions.calls.size(), 4u) << "only the move";
    EXPECT_EQ(shownIDs(), (std::vector{e[4], e[1]}));
}

TEST_F(PlaylistPageTest, AnEntryAddedAfterTheLastLoadSurvivesAReorderFromTheStaleList) {
    showPage();
    const std::vector<std::string> e = stored();
    // Another device's addition lands in the store; the page has not read it when the user drags.
    store().addToPlaylist(playlistID, std::vector{spare});
    // Events get no turn between the store's write and this call, so the edit is made from five
    // known entries while the store already holds six.
    vm->move(4, 0);
    applyEdits();
    const std::vector<PlaylistEntry> after = store().playlistEntries(playlistID);
    ASSERT_EQ(after.size(), 6u) << "the new entry is kept";
    // The reordered five come first, with e[4] moved to the front, and the unknown entry follows
    // them. Its id was made by the store, so it can only be taken from the result; the next check
    // ties it to `spare` by its track.
    EXPECT_EQ(PlaylistPageRules::entryIDs(after),
              (std::vector{e[4], e[0], e[1], e[2], e[3], after.back().id}));
    EXPECT_EQ(after.back().track.id, spare);
}

TEST_F(PlaylistPageTest, RowsDraggedOntoARowMoveAndForeignTextIsAppended) {
    showPage();
    const std::vector<std::string> e = stored();
    // The first row, as its drag carries it, dropped on the third.
    QMimeData row;
    // The drag carries the track id as plain text too, so the page has to prefer its own format.
    // Reading the text first would add the track a second time instead of moving its row.
    row.setText(QString::fromStdString(trackIDs[0]));
    row.setData("application/x-lyrelle-playlist-row", QString::fromStdString(playlistID + "\n0").toUtf8());
    dropOn(rowAt(2), row);
    ASSERT_EQ(actions.edits.size(), 1u) << "one store call for the drag";
    EXPECT_TRUE(actions.calls == Calls{actions.calls.front()}) << "no addition for an inner drag";
    applyEdits();
    // The row number after the newline is 0 and the target is row 2, so this is the same move as
    // moved(list, 0, 2).
    EXPECT_EQ(stored(), (std::vector{e[1], e[2], e[0], e[3], e[4]}));

    // A track id from elsewhere, dropped on a row and below the rows.
    actions.calls.clear();
    QMimeData foreign;
    // The text is split at the newline, one id to a line. The page passes on ids it does not know,
    // without looking them up.
    foreign.setText("t7\nunknown");
    dropOn(rowAt(1), foreign);
    EXPECT_EQ(actions.calls, Calls{"addTracksToPlaylist(" + playlistID + ", [t7, unknown])"});
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile("/tmp/a.flac")});
    // Near the bottom of the 900 high window, under the five rows, so the page's own drop area is
    // asked and not a row's.
    const QPoint below(400, 880);
    QDragEnterEvent enter(below, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(shown, &enter);
    EXPECT_FALSE(enter.isAccepted()) << "files are the main window's";
}

TEST_F(PlaylistPageTest, AClickedRowShowsNoRingUntilAKeyAndTheMenuKeyOpensItsMenuThere) {
    showPage();
    shown->requestActivate();
    // Key events and active focus depend on the window being active, so the test stops here if it
    // is not.
    ASSERT_TRUE(QTest::qWaitForWindowActive(shown));
    const auto ringed = [&](int index) { return find(rowAt(index), "trackRow")->property("keyboardFocus").toBool(); };
    QTest::mouseClick(shown, Qt::LeftButton, Qt::NoModifier, centre(*rowAt(1)));
    settle();
    ASSERT_TRUE(find(shown, "playlistTracks")->hasActiveFocus());
    EXPECT_FALSE(ringed(1));
    QTest::keyClick(shown, Qt::Key_Down);
    settle();
    EXPECT_TRUE(ringed(2));
    QTest::keyClick(shown, Qt::Key_Menu);
    settle();
    // The pointer still rests on row 1, where the click was, while the keyboard has moved on to
    // row 2. A menu opened at the pointer would land outside this row and fail the check below.
    QQuickItem* row = find(rowAt(2), "trackRow");
    auto* menu = find<QObject>(row, "trackMenu");
    ASSERT_TRUE(menu && menu->property("opened").toBool());
    const QPointF corner = row->mapToScene(QPointF(menu->property("x").toReal(), menu->property("y").toReal()));
    // The extra unit of height accepts a menu placed just under the row's bottom edge.
    EXPECT_TRUE(row->mapRectToScene(QRectF(0, 0, row->width(), row->height() + 1)).contains(corner));
}

TEST_F(PlaylistPageTest, DeleteRemovesTheSelectedRowsAndADeletedPlaylistIsNotFound) {
    showPage();
    const std::vector<std::string> e = stored();
    QTest::mouseClick(shown, Qt::LeftButton, Qt::NoModifier, centre(*rowAt(0)));
    QTest::mouseClick(shown, Qt::LeftButton, Qt::ControlModifier, centre(*rowAt(3)));
    settle();
    EXPECT_EQ(vm->selectedRows(), (QList<int>{0, 3}));
    EXPECT_TRUE(find(rowAt(3), "selectionBackground")->isVisible());
    // The clicks above gave the list the focus, which is how the key reaches it.
    QTest::keyClick(shown, Qt::Key_Delete);
    ASSERT_EQ(actions.edits.size(), 1u) << "two rows, one call";
    applyEdits();
    EXPECT_EQ(stored(), (std::vector{e[1], e[2], e[4]}));

    // The menu's deletion asks first.
    QTest::mouseClick(shown, Qt::LeftButton, {}, centre(*find(shown, "playlistMenuButton")));
    settle();
    QTest::mouseClick(shown, Qt::LeftButton, {}, centre(*find(shown, "playlistDelete")));
    settle();
    ASSERT_TRUE(find<QObject>(shown, "deleteDialog")->property("visible").toBool());
    EXPECT_EQ(find<QObject>(shown, "deleteDialog")->property("title").toString(), "Supprimer cette liste ?");
    // The button is looked up inside the dialog, so another confirmation button elsewhere in the
    // window cannot be picked by mistake.
    QTest::mouseClick(shown, Qt::LeftButton, {}, centre(*find(find<QObject>(shown, "deleteDialog"), "confirmationAction")));
    settle();
    // The confirmed deletion is only recorded here, so the playlist is still in the store and on
    // the page until the store call below removes it.
    EXPECT_EQ(actions.calls.back(), "deletePlaylist(" + playlistID + ")");

    // Deleted on another device.
    store().deletePlaylist(playlistID);
    waitUntil([&] { return vm->notFound(); }, "the reload");
    settle();
    EXPECT_TRUE(find(shown, "playlistNotFound")->isVisible());
    EXPECT_FALSE(find(shown, "playlistTracks")->isVisible());
}

TEST_F(PlaylistPageTest, AnEmptyPlaylistSaysHowToFillItAndCannotBePlayed) {
    // No wait for the store's pass this time: a late reload would clear a selection, and this test
    // makes none.
    playlistID = store().createPlaylist("Vide", {});
    showPage();
    EXPECT_TRUE(find(shown, "playlistEmptyText")->isVisible());
    EXPECT_EQ(vm->infoLine(), PlaylistPageRules::infoLine(0, 0, true));
    for (const char* button : {"playlistPlay", "playlistShuffle", "playlistOffline"}) {
        EXPECT_FALSE(find(shown, button)->isEnabled()) << button;
    }
    // Renaming starts from the current name.
    QTest::mouseClick(shown, Qt::LeftButton, {}, centre(*find(shown, "playlistMenuButton")));
    settle();
    QTest::mouseClick(shown, Qt::LeftButton, {}, centre(*find(shown, "playlistRename")));
    settle();
    auto* field = find(shown, "nameField");
    EXPECT_EQ(field->property("text").toString(), "Vide");
    QTest::mouseClick(shown, Qt::LeftButton, {}, centre(*find(shown, "nameConfirm")));
    settle();
    // Confirming the unchanged name still asks for the renaming.
    EXPECT_EQ(actions.calls, Calls{"renamePlaylist(" + playlistID + ", Vide)"});
}

} // namespace
} // namespace lyrelle
