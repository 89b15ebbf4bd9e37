/*
 * Exercises the player bar and the queue panel with real clicks, keys and drags over a real player
 * and store. Each fixture connects its resolver to the player first and then creates its scene; a
 * test queues tracks, lets the scene settle and compares what is shown with the player's queue or
 * the model's flags. The resolver answers when a test tells it to, so a track can be current with
 * its source still pending. Both directions are covered: input in the view changing the model, and
 * changes in the model or store reaching the view.
 */
#include "Audio/PlaybackController.hpp"
#include "Library/LibraryStore.hpp"
#include "Model/AppModel.hpp"
#include "Model/HeldStoreBridge.hpp"
#include "Views/Player/PlayerBarVM.hpp"
#include "Views/ViewFixture.hpp"

#include <QQuickWindow>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace lyrelle {
namespace {

// The player bar over the model's real player and a real store.
class PlayerBarTest : public test::SessionViewFixture {
protected:
    PlayerBarTest() {
        resolver.serve(app.playback());
        window = &scene(R"(
            Window {
                width: 1100; height: 600; color: "white"
                PlayerBar { anchors.left: parent.left; anchors.right: parent.right; anchors.bottom: parent.bottom }
            })");
    }

    // The id must be one the store holds, as the result is dereferenced without a check.
    Track track(const std::string& id) const { return *store().track(id); }

    void play(std::vector<Track> tracks) {
        app.playback().play(tracks, 0, false);
        settle();
    }

    QString text(const char* name) const { return find(name)->property("text").toString(); }

    void click(const char* name, Qt::MouseButton button = Qt::LeftButton) {
        QQuickItem* item = find(name);
        // The click goes to the window the item is in, at the item's centre.
        QTest::mouseClick(item->window(), button, {}, centre(*item));
        settle();
    }

    test::ManualResolver resolver;
};

TEST_F(PlayerBarTest, PlaceholdersWithNothingQueuedThenThePlayingTrack) {
    EXPECT_EQ(text("playerTitle"), "Aucun titre");
    EXPECT_EQ(text("playerSubtitle"), "Choisissez un album pour commencer");
    for (const char* name : {"playerHeart", "playerDownload", "playerMessage"}) {
        EXPECT_FALSE(find(name)->isVisible()) << name;
    }
    EXPECT_FALSE(find("playerTransport")->isEnabled());
    // With nothing queued the click must leave the flag alone. The same click toggles it once a
    // track is current.
    click("playerLeftBlock");
    EXPECT_FALSE(app.showNowPlaying()) << "nothing to show";

    play({track("t0")});
    const Track t0 = track("t0");
    EXPECT_EQ(text("playerTitle"), QString::fromStdString(t0.title));
    EXPECT_EQ(text("playerSubtitle"), QString::fromStdString(t0.artistName + " — " + t0.albumTitle));
    EXPECT_TRUE(find("playerHeart")->isVisible());
    EXPECT_TRUE(find("playerDownload")->isVisible());
    click("playerLeftBlock");
    EXPECT_TRUE(app.showNowPlaying());
    click("playerLeftBlock");
    EXPECT_FALSE(app.showNowPlaying());
}

// Tracks the store does not hold: its read answers nothing and changes nothing.
TEST_F(PlayerBarTest, SubtitleKeepsOnlyTheNonEmptyParts) {
    struct Case {
        std::string artist;
        std::string album;
        QString shown;
    };
    for (const Case& c :
         {Case{"", "", ""}, Case{"A", "", "A"}, Case{"", "B", "B"}, Case{"A", "B", "A — B"}}) {
        Track one = track("t0");
        one.id = "unknown";
        one.artistName = c.artist;
        one.albumTitle = c.album;
        play({one});
        EXPECT_EQ(text("playerSubtitle"), c.shown) << c.artist << "/" << c.album;
    }
}

TEST_F(PlayerBarTest, AFileFromDiskHasNoHeartNorDownloadAndItsArtworkByKey) {
    Track file = track("t0");
    // The track is a copy of t0 with an id and a file URL of its own, so what hides the heart and
    // the download button is not an empty title or artist.
    file.id = "external-1";
    file.externalFileURL = "/music/a.flac";
    play({file});
    EXPECT_FALSE(find("playerHeart")->isVisible());
    EXPECT_FALSE(find("playerDownload")->isVisible());
    EXPECT_EQ(find("playerArtwork")->property("externalKey").toString(), "external-1");
}

TEST_F(PlayerBarTest, HeartTogglesThroughTheModelAndFollowsTheStore) {
    play({track("t0")});
    auto* model = find<PlayerBarVM>("playerBarModel");
    click("playerHeart");
    // The click ends in a recorded action and leaves the store as it was, which is why the test
    // writes the favourite itself below.
    EXPECT_EQ(actions.calls, std::vector<std::string>{"toggleFavorite([t0])"});

    store().setFavorite("track", "t0", true);
    // Raising the revision is what tells the model to read the track again.
    app.setLibraryRevision(app.libraryRevision() + 1);
    waitUntil([&] { return model->heartFilled(); }, "the revision reads the flag again");
    EXPECT_EQ(model->heartTooltip(), "Retirer des favoris");
    EXPECT_TRUE(app.playback().currentTrack()->favorite) << "the queue carries the store's copy";
}

TEST_F(PlayerBarTest, OverlappingRefreshesEndOnTheLatest) {
    test::HeldStoreBridge held(store());
    auto* model = find<PlayerBarVM>("playerBarModel");
    // Has to come before play(), so that the first read of the track is already held back instead
    // of being answered at once.
    model->setStoreBridge(held);
    play({track("t0")});
    ASSERT_GE(held.held.size(), 1u);
    // The flag changes in the store; the change reaches the model, which reads the track again. (The
    // first sync's last change may reach it meanwhile too, with a read of its own.)
    const qint64 before = app.libraryRevision();
    store().setFavorite("track", "t0", true);
    waitUntil([&] { return app.libraryRevision() > before; }, "the store's change");
    settle();
    // The index of the newest held read, and at the same time the number of reads older than it.
    // With two held, `older` is 1: read 1 is answered first, then the one remaining read. The
    // assertion makes sure there is an older read to answer late.
    const std::size_t older = held.held.size() - 1;
    ASSERT_GE(older, 1u);

    ASSERT_TRUE(held.answer(older));
    settle();
    EXPECT_TRUE(model->heartFilled());
    // The older reads, made before the change, answer last with what the store holds now; their
    // answers are dropped all the same, so a stale one cannot win either.
    store().setFavorite("track", "t0", false);
    // The front read is answered each time, so the next one moves to index 0. The count was fixed
    // beforehand, which leaves out reads that the second write may add behind them.
    for (std::size_t answered = 0; answered < older; ++answered) {
        ASSERT_TRUE(held.answer(0));
        settle();
    }
    EXPECT_TRUE(model->heartFilled()) << "an older read does not land over the newer one";
}

TEST_F(PlayerBarTest, QueuePopoverFollowsTheFlagAndEscapeWritesItBack) {
    // Looked up as a plain QObject because a Qt Quick popup is not itself an item; the track menu
    // below is found the same way.
    auto* popup = find<QObject>("queuePopover");
    app.setShowQueue(true);
    settle();
    // `opened` turns true when the enter transition is over, while `visible` is already true
    // during it, so either will do.
    EXPECT_TRUE(popup->property("opened").toBool() || popup->property("visible").toBool());
    EXPECT_FALSE(find("queueClearUpcoming")->isEnabled()) << "nothing upcoming";
    EXPECT_TRUE(find("queueEmpty")->isVisible());
    QTest::keyClick(window, Qt::Key_Escape);
    settle();
    // Closing the popup by key has to clear the flag too. If it stayed set, the button click below
    // would find the model claiming that the queue is already open.
    EXPECT_FALSE(app.showQueue());
    EXPECT_FALSE(popup->property("visible").toBool());

    click("playerQueueButton");
    EXPECT_TRUE(app.showQueue());
    EXPECT_TRUE(popup->property("visible").toBool());
}

TEST_F(PlayerBarTest, RightClickGivesTheCurrentTracksMenu) {
    click("playerLeftBlock", Qt::RightButton);
    auto* menu = find<QObject>("trackMenu");
    EXPECT_FALSE(menu->property("visible").toBool()) << "no track, no entries";
    play({track("t0")});
    click("playerLeftBlock", Qt::RightButton);
    EXPECT_GT(menu->property("count").toInt(), 0);
}

// At the window's default width the seek bar takes what the blocks beside it leave, with no gap
// before the labels; at its smallest the volume keeps the bar's margin from the edge.
TEST_F(PlayerBarTest, TheSeekBarTakesTheSpareWidthAndTheVolumeKeepsTheMargin) {
    play({track("t0")});
    resolver.succeed(0);
    settle();
    // Maps to scene coordinates, since the items compared sit in different parents and their own x
    // values do not share an origin.
    const auto bounds = [this](const char* name) {
        QQuickItem* item = find(name);
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    };
    for (const int width : {1240, 940}) {
        window->resize(width, 600);
        settle();
        // Both labels have to be showing before the gaps are measured, since the position of a
        // hidden item proves nothing about the layout.
        ASSERT_TRUE(find("playerQuality")->isVisible() && find("playerSource")->isVisible());
        // The bar's spacing and the right block's, nothing more.
        EXPECT_LE(bounds("playerQuality").left() - bounds("playerDuration").right(), 14 + 12 + 0.5) << width;
        EXPECT_LE(bounds("playerVolume").right(), width - 16 + 0.5) << width;
    }
}

TEST_F(PlayerBarTest, PlaybackFailureShowsInOrange) {
    play({track("t0")});
    // Fails the first request the player made, the one for t0, so an error while finding the
    // source is enough to bring up the message.
    resolver.fail(0, std::make_exception_ptr(std::runtime_error("refused")));
    settle();
    EXPECT_TRUE(find("playerMessage")->isVisible());
    EXPECT_FALSE(text("playerMessage").isEmpty());
}

} // namespace
} // namespace lyrelle

namespace lyrelle {
namespace {

// The queue panel in its embedded form over the model's real player.
class QueueViewTest : public test::SessionViewFixture {
protected:
    QueueViewTest() {
        resolver.serve(app.playback());
        window = &scene(R"(
            Window {
                width: 360; height: 460; color: "white"
                QueueView { anchors.fill: parent; embedded: true }
            })");
    }

    // t0 ... t4, the third current.
    void queueFive() {
        // Starting at index 2 leaves two played rows above the current one and two upcoming rows
        // below it.
        std::vector<Track> tracks;
        for (const char* id : {"t0", "t1", "t2", "t3", "t4"}) {
            tracks.push_back(*store().track(id));
        }
        app.playback().play(tracks, 2, false);
        settle();
    }

    // The list's content item can hold children other than rows, and their order is that of
    // creation rather than of display. Hence the filter by name and the sort by y, which make
    // index 0 the top row. The pointers are good for the current layout only, so call this again
    // after the queue changes.
    std::vector<QQuickItem*> rows() const {
        std::vector<QQuickItem*> found;
        auto* content = find("queueList")->property("contentItem").value<QQuickItem*>();
        for (QQuickItem* item : content->childItems()) {
            if (item->objectName() == "queueRow") {
                found.push_back(item);
            }
        }
        std::sort(found.begin(), found.end(), [](QQuickItem* a, QQuickItem* b) { return a->y() < b->y(); });
        return found;
    }

    // Reads the player's queue and not the rows, so the order checked is the one that will be
    // played.
    std::vector<std::string> queuedTrackIDs() const {
        std::vector<std::string> ids;
        for (const QueueItem& item : app.playback().queue().items()) {
            ids.push_back(item.track.id);
        }
        return ids;
    }

    test::ManualResolver resolver;
};

TEST_F(QueueViewTest, EmptyThenPlayedCurrentAndUpcomingRows) {
    EXPECT_TRUE(find("queueEmpty")->isVisible());
    EXPECT_FALSE(find("queueUpcoming")->isVisible()) << "no footer without items";

    queueFive();
    EXPECT_FALSE(find("queueEmpty")->isVisible());
    // Five items with index 2 current leave 5 - 2 - 1 = 2 to come.
    EXPECT_EQ(find("queueUpcoming")->property("text").toString(), "2 à suivre");
    const auto shown = rows();
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_DOUBLE_EQ(shown[1]->opacity(), 0.45);
    EXPECT_DOUBLE_EQ(shown[2]->opacity(), 1.0);
    EXPECT_TRUE(shown[2]->property("isCurrent").toBool());

    // jump() takes the id of the queue item, which is distinct from the track's id.
    app.playback().jump(app.playback().queue().items()[4].id);
    settle();
    EXPECT_EQ(find("queueUpcoming")->property("text").toString(), "0 à suivre");
    EXPECT_FALSE(find("queueClearUpcoming")->isEnabled()) << "nothing after the last item";
}

TEST_F(QueueViewTest, DoubleClickPlaysAnItemAndTheCurrentRowsMenuOnlyPlays) {
    queueFive();
    QTest::mouseDClick(window, Qt::LeftButton, {}, centre(*rows()[0]));
    settle();
    EXPECT_EQ(app.playback().queue().index(), 0) << "a played item plays again";

    // Row 0 became current with the double click, so its menu offers playing but not removal.
    QTest::mouseClick(window, Qt::RightButton, {}, centre(*rows()[0]));
    settle();
    EXPECT_TRUE(find("queuePlayNow")->isVisible());
    EXPECT_FALSE(find("queueRemove")->isVisible()) << "the current item cannot be removed";
    // Closes this menu first, so that the next right-click reaches row 3 and not an open popup.
    QTest::keyClick(window, Qt::Key_Escape);
    settle();

    // t3 now comes after the current item and can be removed.
    QTest::mouseClick(window, Qt::RightButton, {}, centre(*rows()[3]));
    settle();
    ASSERT_TRUE(find("queueRemove")->isVisible());
    QTest::mouseClick(window, Qt::LeftButton, {}, centre(*find("queueRemove")));
    settle();
    EXPECT_EQ(queuedTrackIDs(), (std::vector<std::string>{"t0", "t1", "t2", "t4"}));
}

TEST_F(QueueViewTest, DragsMoveRowsNoFartherThanTheEndsAndAltArrowsMoveTheSelectedRow) {
    queueFive();
    const auto drag = [this](QQuickItem* row, int by) {
        const QPoint start = centre(*row);
        QTest::mousePress(window, Qt::LeftButton, {}, start);
        // Moves in steps of 8 pixels, as a single jump may not be taken for a drag. A distance of
        // 20 gives moves at 0, 8 and 16; the separate move after the loop then lands on exactly
        // 20, since 8 need not divide the distance.
        for (int y = 0; std::abs(y) <= std::abs(by); y += by < 0 ? -8 : 8) {
            QTest::mouseMove(window, start + QPoint(0, y));
        }
        QTest::mouseMove(window, start + QPoint(0, by));
        QTest::mouseRelease(window, Qt::LeftButton, {}, start + QPoint(0, by));
        settle();
    };
    // One row's height serves as the unit for the drags, which relies on the rows being equally
    // high.
    const int step = static_cast<int>(rows()[0]->height());
    // Two rows up takes t3 from index 3 to index 1. The current t2 is pushed from index 2 to 3, so
    // the player has to move its index along with the track.
    drag(rows()[3], -2 * step);
    EXPECT_EQ(queuedTrackIDs(), (std::vector<std::string>{"t0", "t3", "t1", "t2", "t4"}));
    EXPECT_EQ(app.playback().currentTrack()->id, "t2") << "the current item stays current";
    // Seven rows is more than the list has, in this direction and in the next drag, so the target
    // must be held to the last and the first index.
    drag(rows()[0], 7 * step);
    EXPECT_EQ(queuedTrackIDs(), (std::vector<std::string>{"t3", "t1", "t2", "t4", "t0"})) << "past the end";
    drag(rows()[4], -7 * step);
    EXPECT_EQ(queuedTrackIDs(), (std::vector<std::string>{"t0", "t3", "t1", "t2", "t4"})) << "past the top";

    // The click selects t4, the last row; Alt+Up then swaps it with t2.
    QTest::mouseClick(window, Qt::LeftButton, {}, centre(*rows()[4]));
    QTest::keyClick(window, Qt::Key_Up, Qt::AltModifier);
    settle();
    EXPECT_EQ(queuedTrackIDs(), (std::vector<std::string>{"t0", "t3", "t1", "t4", "t2"}));
    // No new click comes before this key: t4 returns to the end only if the selection moved up
    // along with it.
    QTest::keyClick(window, Qt::Key_Down, Qt::AltModifier);
    settle();
    EXPECT_EQ(queuedTrackIDs(), (std::vector<std::string>{"t0", "t3", "t1", "t2", "t4"}));
}

} // namespace
} // namespace lyrelle
