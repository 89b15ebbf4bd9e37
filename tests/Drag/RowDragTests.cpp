/*
 * Plays whole pointer drags of track rows in live QML scenes and checks what comes out of them:
 * the track id as text on a plain drop area, or a new order of entries on a playlist page. Both
 * tests let the scene settle, open a message log, then hand a row and a scene position to one
 * gesture helper. They assert its result first, since the later checks mean nothing if no drag
 * ran. They settle again before reading the outcome, because a playlist row moves only after the
 * drag has ended.
 */
#include "Library/LibraryStore.hpp"
#include "Views/Library/Playlists/PlaylistPageRules.hpp"
#include "Views/Library/Playlists/PlaylistPageVM.hpp"
#include "Views/MessageLog.hpp"
#include "Views/Tracks/TrackListVM.hpp"
#include "Views/ViewFixture.hpp"

#include <QDrag>
#include <QTimer>

namespace lyrelle {
namespace {

// Drags `source` with the pointer from its centre and releases it at `to`. The move that starts the
// drag returns only when the platform's drag loop ends: the rest of the gesture is played inside
// that loop, once the row's drag is running. Returns whether it was.
bool dragWithThePointer(QQuickWindow* window, QQuickItem* source, QPoint to) {
    const QPoint from = source->mapToScene(QPointF(source->width() / 2, source->height() / 2)).toPoint();
    // The row's delegate may be destroyed while the drag runs. The guarded pointer then turns
    // null, and the timer's function tests it before each use.
    const QPointer<QQuickItem> watched(source);
    bool played = false;
    QTimer insideTheDrag;
    // A zero interval fires on every pass of the event loop, so the function also gets its turn
    // inside the nested loop, while the `mouseMove` that started the drag has not yet returned.
    insideTheDrag.setInterval(0);
    QObject::connect(&insideTheDrag, &QTimer::timeout, window, [&] {
        // The running drag is recognised by a `QDrag` that is a direct child of the row. Until
        // there is one, the tick does nothing and the timer fires again.
        if (!watched || !watched->findChild<QDrag*>(QString(), Qt::FindDirectChildrenOnly)) {
            return;
        }
        // Stopped before the events are sent, so that no further tick can play the gesture twice
        // if they let the loop run.
        insideTheDrag.stop();
        QTest::mouseMove(window, to + QPoint(0, 6));
        QTest::mouseMove(window, to);
        QTest::mouseRelease(window, Qt::LeftButton, {}, to);
        played = true;
    });
    QTest::mousePress(window, Qt::LeftButton, {}, from);
    insideTheDrag.start();
    // Four steps of 8 pixels towards the target take the pointer 32 pixels from the press, enough
    // to begin a drag. A target at the same height counts as below.
    const QPoint step = to.y() < from.y() ? QPoint(0, -8) : QPoint(0, 8);
    // Once the gesture was played the button is already up, so the loop ends rather than send a
    // stray move.
    for (int moved = 1; moved <= 4 && !played; ++moved) {
        QTest::mouseMove(window, from + step * moved);
    }
    insideTheDrag.stop();
    if (!played) {
        // No drag took the release, so it is sent here; otherwise the button would stay down for
        // whatever comes next.
        QTest::mouseRelease(window, Qt::LeftButton, {}, from + step * 4);
    }
    return played;
}

QString printed(const QStringList& messages) { return messages.join('\n'); }

// A list of track rows beside a place that takes dropped text, as the sidebar's playlist rows do.
class TrackRowDragTest : public test::ViewFixture {};

TEST_F(TrackRowDragTest, ARowDraggedOutDropsItsTrackIdAndPrintsNothing) {
    QQuickWindow& shown = scene(R"(
        Window {
            width: 700; height: 300; color: "white"
            TrackListVM { id: tracks; objectName: "tracks"; context: AppContext }
            ListView {
                width: parent.width; height: 150
                model: tracks.rows
                delegate: TrackRow { objectName: "row"; vm: tracks; width: ListView.view.width }
            }
            DropArea {
                objectName: "target"
                property string dropped
                y: 200; width: parent.width; height: 100
                onEntered: drag => drag.accepted = drag.hasText
                onDropped: drop => { dropped = drop.text; drop.accept(Qt.CopyAction); }
            }
        })");
    find<TrackListVM>(&shown, "tracks")->rows()->setTracks({Track{.id = "a", .title = "Premier"}}, {1});
    settle();
    const test::MessageLog log;
    // The drop area covers y 200 to 300 of a window 700 wide, so (350, 250) is its middle, clear
    // of the list that ends at 150.
    ASSERT_TRUE(dragWithThePointer(&shown, find(&shown, "row"), QPoint(350, 250)));
    settle();
    EXPECT_EQ(find(&shown, "target")->property("dropped").toString(), "a");
    EXPECT_TRUE(log.messages().isEmpty()) << printed(log.messages()).toStdString();
}

// The page of a playlist of four of the server double's tracks.
class PlaylistDragTest : public test::SessionViewFixture {
protected:
    PlaylistDragTest() {
        std::vector<std::string> trackIDs;
        for (const Track& track : store().tracks(TrackSort::title, false, 4, 0)) {
            trackIDs.push_back(track.id);
        }
        playlistID = store().createPlaylist("Soirée", trackIDs);
        shown = &scene(R"(
            Window {
                width: 900; height: 700; color: "white"
                PlaylistView { objectName: "page"; anchors.fill: parent }
            })");
        // The playlist is made before the page learns its id, and the first load is awaited, so
        // tests start with the rows' entries in place.
        find(shown, "page")->setProperty("playlistID", QString::fromStdString(playlistID));
        vm = find<PlaylistPageVM>(shown, "playlistPageVM");
        waitUntil([&] { return vm->loaded(); }, "the first load");
        settle();
    }
    QQuickItem* rowAt(int index) const {
        QQuickItem* item = nullptr;
        QMetaObject::invokeMethod(find(shown, "playlistTracks"), "itemAtIndex",
                                  Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, index));
        // Null when the list has no delegate for that index.
        return item ? find(item, "trackRow") : nullptr;
    }
    std::vector<std::string> shownIDs() const { return PlaylistPageRules::entryIDs(vm->entries()); }

    std::string playlistID;
    QQuickWindow* shown = nullptr;
    PlaylistPageVM* vm = nullptr;
};

TEST_F(PlaylistDragTest, ARowDraggedAboveTheFirstMovesThereOnceTheDragHasEnded) {
    const std::vector<std::string> e = shownIDs();
    ASSERT_EQ(e.size(), 4u);
    const test::MessageLog log;
    QQuickItem* first = rowAt(0);
    // Four pixels below the top edge of the first row, so the drop falls before it. It is a plain
    // scene position and stays usable for the second drag, when other rows lie there.
    const QPoint aboveTheFirst = first->mapToScene(QPointF(first->width() / 2, 4)).toPoint();
    ASSERT_TRUE(dragWithThePointer(shown, rowAt(2), aboveTheFirst));
    settle();
    EXPECT_EQ(shownIDs(), (std::vector{e[2], e[0], e[1], e[3]}));
    EXPECT_EQ(actions.edits.size(), 1u) << "one store call for the drag";
    EXPECT_TRUE(log.messages().isEmpty()) << printed(log.messages()).toStdString();

    // The rows made for the new order drag as well.
    ASSERT_TRUE(dragWithThePointer(shown, rowAt(3), aboveTheFirst));
    settle();
    // The second drag starts from e2, e0, e1, e3, whose row 3 is e3; putting it first shifts the
    // others down by one.
    EXPECT_EQ(shownIDs(), (std::vector{e[3], e[2], e[0], e[1]}));
}

} // namespace
} // namespace lyrelle
