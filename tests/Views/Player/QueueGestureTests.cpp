#include "Audio/PlaybackController.hpp"
#include "Library/LibraryStore.hpp"
#include "Views/ViewFixture.hpp"

#include <QQuickWindow>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>
#include <cstdlib>

namespace lyrelle {
namespace {

// The play queue in the main window at its smallest, over the tracks page, whose rows lie beneath
// the queue's popover and the now-playing side column. The pointer moves as X delivers it from a
// mouse or `xdotool`: a press, motion a few pixels at a time well past the drag threshold, and the
// release where the motion ends.
class QueueGestureTest : public test::SessionViewFixture {
protected:
    QueueGestureTest() {
        resolver.serve(app.playback());
        load();
        window->resize(940, 600);
        app.setSelection(SidebarItem{SidebarItem::Kind::tracks, {}});
        waitUntil([&] { return find("trackRow") != nullptr; }, "the tracks page shows its rows");
        settle();
    }

    // As a person fills the queue: a double click on the page's first row asks to play the page
    // (the operations are recorded here, so the test then queues the tracks itself): the server
    // double's seven tracks over and over, `items` in all, the first current.
    void queue(std::size_t items) {
        QTest::mouseDClick(window, Qt::LeftButton, {}, centre(*find("trackRow")));
        settle();
        ASSERT_FALSE(actions.calls.empty()) << "the page took the double click";
        const std::vector<Track> seven = store().tracks(TrackSort::title, false, 100, 0);
        ASSERT_EQ(seven.size(), 7u);
        std::vector<Track> tracks;
        for (std::size_t at = 0; at < items; ++at) {
            tracks.push_back(seven[at % seven.size()]);
        }
        app.playback().play(tracks, 0, false);
        settle();
    }

    std::vector<std::string> queuedItemIDs() const {
        std::vector<std::string> ids;
        for (const QueueItem& item : app.playback().queue().items()) {
            ids.push_back(item.id);
        }
        return ids;
    }

    static QQuickItem* listOf(QObject* root) { return find(root, "queueList"); }

    // The rows of the queue list below `root` that show whole, top to bottom.
    static std::vector<QQuickItem*> rowsShown(QObject* root) {
        QQuickItem* list = listOf(root);
        const QRectF shown = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
        std::vector<QQuickItem*> found;
        for (QQuickItem* item : list->property("contentItem").value<QQuickItem*>()->childItems()) {
            if (item->objectName() == "queueRow" && item->isVisible() &&
                shown.contains(item->mapRectToScene(QRectF(0, 0, item->width(), item->height())))) {
                found.push_back(item);
            }
        }
        std::sort(found.begin(), found.end(), [](QQuickItem* a, QQuickItem* b) { return a->y() < b->y(); });
        return found;
    }

    // Presses the middle of `row`, moves the pointer `by` pixels down (up when negative) three
    // pixels at a time and releases it there.
    void dragAsXDelivers(QQuickItem* row, int by) {
        const QPoint start = centre(*row);
        QTest::mouseMove(window, start);
        QTest::mousePress(window, Qt::LeftButton, {}, start);
        const int step = by < 0 ? -3 : 3;
        for (int moved = step; std::abs(moved) < std::abs(by); moved += step) {
            QTest::mouseMove(window, start + QPoint(0, moved));
        }
        QTest::mouseMove(window, start + QPoint(0, by));
        QTest::mouseRelease(window, Qt::LeftButton, {}, start + QPoint(0, by));
        settle();
    }

    // Drags shown rows by whole rows, up and down, in the queue below `root`, and checks that
    // each lands where it is dropped.
    void dragsLandWhereDropped(QObject* root) {
        struct Case {
            std::size_t shownRow;
            int by;
        };
        for (const Case& c : {Case{3, -1}, Case{4, -2}, Case{5, -3}, Case{1, 1}, Case{2, 2}, Case{1, 3}}) {
            const std::vector<QQuickItem*> rows = rowsShown(root);
            ASSERT_GT(rows.size(), c.shownRow + static_cast<std::size_t>(std::max(c.by, 0)));
            QQuickItem* dragged = rows[c.shownRow];
            const int from = dragged->property("index").toInt();
            std::vector<std::string> expected = queuedItemIDs();
            const std::string moved = expected[static_cast<std::size_t>(from)];
            expected.erase(expected.begin() + from);
            expected.insert(expected.begin() + from + c.by, moved);

            dragAsXDelivers(dragged, c.by * static_cast<int>(dragged->height()));
            EXPECT_EQ(queuedItemIDs(), expected) << "row " << from << " by " << c.by;
            EXPECT_EQ(app.playback().queue().index(), 0) << "the current item stays current";
        }
    }

    // A wheel event over the middle of the list below `root`, as X delivers a mouse wheel's notch
    // (an angle, no pixels) or a touchpad's stroke (pixels with the phase of the gesture).
    void turnWheel(QObject* root, QPoint pixels, QPoint angle, Qt::ScrollPhase phase,
                   Qt::MouseEventSource source) {
        const QPointF at = centre(*listOf(root));
        QWheelEvent event(at, window->mapToGlobal(at), pixels, angle, Qt::NoButton, Qt::NoModifier, phase,
                          false, source);
        // Apart in time, as a hand makes them: a list measures the speed of the wheel.
        wheelTime += 40;
        event.setTimestamp(wheelTime);
        QCoreApplication::sendEvent(window, &event);
    }

    // Scrolls the list below `root` down with a mouse wheel, then with a touchpad, each time
    // farther than it was.
    void wheelAndTouchpadScroll(QObject* root) {
        QQuickItem* list = listOf(root);
        const auto scrolled = [list] { return list->property("contentY").toReal(); };
        const auto still = [list] { return !list->property("moving").toBool(); };
        const qreal top = scrolled();
        for (int notch = 0; notch < 2; ++notch) {
            turnWheel(root, {}, {0, -120}, Qt::NoScrollPhase, Qt::MouseEventNotSynthesized);
        }
        settleUntil([&] { return scrolled() > top + 40; }, "the mouse wheel scrolls the queue down");
        settleUntil(still, "the wheel's scroll ends");

        const qreal wheeled = scrolled();
        turnWheel(root, {}, {}, Qt::ScrollBegin, Qt::MouseEventSynthesizedBySystem);
        for (int stroke = 0; stroke < 6; ++stroke) {
            turnWheel(root, {0, -15}, {0, -120}, Qt::ScrollUpdate, Qt::MouseEventSynthesizedBySystem);
        }
        turnWheel(root, {}, {}, Qt::ScrollEnd, Qt::MouseEventSynthesizedBySystem);
        settleUntil([&] { return scrolled() > wheeled + 40; }, "the touchpad scrolls the queue down");
        settleUntil(still, "the touchpad's scroll ends");
    }

    std::uint64_t wheelTime = 1'000'000;
    test::ManualResolver resolver;
};

TEST_F(QueueGestureTest, ADragInThePopoverLandsTheRowWhereItIsDropped) {
    queue(14);
    app.setShowQueue(true);
    settle();
    QObject* popover = find<QObject>("queuePopover");
    ASSERT_TRUE(popover->property("opened").toBool());
    dragsLandWhereDropped(popover);
    EXPECT_TRUE(app.showQueue()) << "the popover stays open";
}

TEST_F(QueueGestureTest, ADragInTheNowPlayingColumnLandsTheRowWhereItIsDropped) {
    queue(14);
    app.setShowNowPlaying(true);
    settle();
    dragsLandWhereDropped(find("nowPlayingLoader"));
}

TEST_F(QueueGestureTest, ThePopoverShowsTheCurrentRowWholeEachTimeItOpens) {
    queue(30);
    QQuickItem* list = listOf(find<QObject>("queuePopover"));
    const auto currentShown = [&] {
        const std::vector<QQuickItem*> rows = rowsShown(find<QObject>("queuePopover"));
        return std::any_of(rows.begin(), rows.end(),
                           [](QQuickItem* row) { return row->property("isCurrent").toBool(); });
    };
    app.setShowQueue(true);
    settle();
    EXPECT_TRUE(currentShown()) << "the first row, current, from the first opening";
    EXPECT_EQ(list->property("contentY").toReal(), 0);

    app.playback().jump(app.playback().queue().items()[20].id);
    app.setShowQueue(false);
    settle();
    list->setProperty("contentY", 0);
    app.setShowQueue(true);
    settle();
    EXPECT_TRUE(currentShown()) << "the list centres the current row again when it opens";
}

TEST_F(QueueGestureTest, TheWheelAndTheTouchpadScrollALongQueueWhoseRowsStillDrag) {
    queue(30);
    app.setShowQueue(true);
    settle();
    QObject* popover = find<QObject>("queuePopover");
    wheelAndTouchpadScroll(popover);
    dragsLandWhereDropped(popover);

    app.setShowQueue(false);
    app.setShowNowPlaying(true);
    settle();
    QObject* column = find("nowPlayingLoader");
    wheelAndTouchpadScroll(column);
    dragsLandWhereDropped(column);
}

} // namespace
} // namespace lyrelle
