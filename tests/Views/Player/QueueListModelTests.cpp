/*
 * Checks that a list model, fed with snapshots of a play queue, announces edits as row changes and
 * falls back on a reset only for a large reordering. Each test edits an AudioQueue, hands its
 * items and current index to QueueListModel::apply, then compares rows, signals and counters with
 * what it expects, in two tests against a second model filled once from the same state. Nothing
 * connects the queue to the model here: an edit reaches the rows only at the next apply.
 */
#include "Audio/AudioQueue.hpp"
#include "Views/Common/AppContext.hpp"
#include "Views/Player/QueueListModel.hpp"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace lyrelle {
namespace {

Track track(const std::string& id) {
    Track made;
    made.id = id;
    // The prefix is six characters long, and rowsOf drops six characters to get the id back:
    // "Titre b" gives "b".
    made.title = "Titre " + id;
    made.durationMs = 61'000;
    return made;
}

// The rows as (track id, current, past, marker), with their item ids when `ids`.
std::vector<std::string> rowsOf(const QueueListModel& model, bool ids = false) {
    std::vector<std::string> rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex at = model.index(row);
        // The marker follows a space even when it is empty, so a past row without one reads "a
        // past " with a trailing space, as the expectations below write it.
        rows.push_back((ids ? at.data(QueueListModel::itemIdRole).toString().toStdString() + " " : "") +
                       at.data(QueueListModel::titleRole).toString().mid(6).toStdString() +
                       (at.data(QueueListModel::isCurrentRole).toBool() ? " current" : "") +
                       (at.data(QueueListModel::isPastRole).toBool() ? " past" : "") + " " +
                       at.data(QueueListModel::markerRole).toString().toStdString());
    }
    return rows;
}

// Each edit reaches the rows without a reset, passes the model tester's checks and leaves the rows a
// fresh model would show; the same track queued twice stays two rows.
TEST(QueueListModelTest, EditsReachTheRowsAsInsertsRemovesAndMovesNeverAReset) {
    struct Case {
        const char* name;
        std::function<void(AudioQueue&)> edit;
    };
    // The edits start from a b c b d e with c current. Items 0 and 4 are thus a and d, one on each
    // side of the current one, and the move target 6 is one past the last row. Removals name the
    // item's id, not the track's, since b is there twice.
    const std::vector<Case> cases{
        {"append",
         [](AudioQueue& q) {
             q.append({track("x"), track("y")});
         }},
        {"play next", [](AudioQueue& q) { q.playNext({track("a")}); }},
        {"remove before current", [](AudioQueue& q) { q.remove(q.items()[0].id); }},
        {"remove after current", [](AudioQueue& q) { q.remove(q.items()[4].id); }},
        {"move first to end", [](AudioQueue& q) { q.move(0, 6); }},
        {"move last to top", [](AudioQueue& q) { q.move(5, 0); }},
        {"move down", [](AudioQueue& q) { q.move(3, 5); }},
        {"move up", [](AudioQueue& q) { q.move(4, 1); }},
        {"clear upcoming", [](AudioQueue& q) { q.clearUpcoming(); }},
        {"jump", [](AudioQueue& q) { q.jump(std::int64_t{5}); }},
        {"replace",
         [](AudioQueue& q) {
             q.set({track("n"), track("m")}, 1, false);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioQueue queue;
        // "b" twice: distinct items.
        queue.set({track("a"), track("b"), track("c"), track("b"), track("d"), track("e")}, 2, false);
        QueueListModel model;
        // Attached while the model is still empty, the tester watches the first fill as well as
        // the edit. In Fatal mode a broken rule of the item model contract aborts the run.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        model.apply(queue.items(), queue.index());
        // Created after the first fill, so that only the edit's signals are counted.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        c.edit(queue);
        model.apply(queue.items(), queue.index());

        // This model has no earlier rows to reconcile, so it serves as the reference. Item ids are
        // compared too, as the titles alone could not tell the two b rows apart.
        QueueListModel fresh;
        fresh.apply(queue.items(), queue.index());
        EXPECT_EQ(rowsOf(model, true), rowsOf(fresh, true));
        EXPECT_EQ(resets.count(), 0);
        EXPECT_EQ(model.currentItemID(), fresh.currentItemID());
        EXPECT_EQ(model.upcomingCount(), fresh.upcomingCount());
    }
}

TEST(QueueListModelTest, ANewOrderOfManyRowsIsOneResetThatShowsTheNewOrder) {
    std::vector<Track> tracks;
    for (int n = 0; n < 200; ++n) {
        tracks.push_back(track(std::to_string(n)));
    }
    // A fixed seed gives the queue the same sequence of numbers on every run; the unsigned product
    // simply wraps at 64 bits. The lambda holds a reference to the seed, which is therefore
    // declared before the queue and outlives it.
    std::uint64_t seed = 7;
    AudioQueue queue([&] { return seed = seed * 6364136223846793005ULL + 1442695040888963407ULL; });
    queue.set(tracks, 0, false);
    QueueListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.apply(queue.items(), queue.index());
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    queue.setShuffle(true);
    model.apply(queue.items(), queue.index());
    QueueListModel fresh;
    fresh.apply(queue.items(), queue.index());
    EXPECT_EQ(rowsOf(model, true), rowsOf(fresh, true));
    // With 200 rows in a new order, one reset replaces a long series of moves. The six-row edits
    // above must give none.
    EXPECT_EQ(resets.count(), 1);
}

TEST(QueueListModelTest, AMoveIsOneRowMoveAndKeepsTheOtherRows) {
    AudioQueue queue;
    queue.set({track("a"), track("b"), track("c"), track("d")}, 0, false);
    QueueListModel model;
    model.apply(queue.items(), queue.index());
    QSignalSpy moves(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy removes(&model, &QAbstractItemModel::rowsRemoved);
    // Takes d from row 3 to row 1, giving a d b c. The same result could be announced as a removal
    // and an insertion, which would make a view drop the row and build it again; the two spies
    // tell these apart.
    queue.move(3, 1);
    model.apply(queue.items(), queue.index());
    EXPECT_EQ(moves.count(), 1);
    EXPECT_EQ(removes.count(), 0);
}

TEST(QueueListModelTest, UpcomingCountAndMarkers) {
    AudioQueue queue;
    QueueListModel model;
    // An empty queue is a valid state: nothing is upcoming and the current row is -1.
    model.apply(queue.items(), queue.index());
    EXPECT_EQ(model.upcomingCount(), 0);
    EXPECT_EQ(model.currentRow(), -1);

    queue.set({track("a"), track("b"), track("c")}, 2, false);
    model.apply(queue.items(), queue.index());
    EXPECT_EQ(model.upcomingCount(), 0) << "the last item is current";
    model.setPlaying(true);
    EXPECT_EQ(rowsOf(model),
              (std::vector<std::string>{"a past ", "b past ", "c current speaker.wave.2.fill"}));

    // Offline only, for the tracks not on this computer; asked once per track until invalidated.
    int asked = 0;
    model.setAvailabilityCheck([&](const Track& t) {
        ++asked;
        return t.id == "a";
    });
    EXPECT_EQ(rowsOf(model)[1], "b past ") << "online: no marker, whatever the download state";
    EXPECT_EQ(asked, 0);
    model.setOnline(false);
    model.setPlaying(false);
    EXPECT_EQ(rowsOf(model),
              (std::vector<std::string>{"a past ", "b past icloud.slash", "c current speaker.fill"}));
    // The second reading must ask nothing new. The first asked about a and b, which makes two; c
    // is current and shows the speaker instead.
    rowsOf(model);
    EXPECT_EQ(asked, 2);
}

TEST(QueueListModelTest, RemovingAnItemAboveTheCurrentKeepsItCurrent) {
    AudioQueue queue;
    queue.set({track("a"), track("b"), track("c")}, 1, false);
    QueueListModel model;
    model.apply(queue.items(), queue.index());
    const QString current = model.currentItemID();
    QSignalSpy changed(&model, &QueueListModel::currentChanged);
    // The current item b goes from row 1 to row 0. Its id, noted before the removal, shows that it
    // is still the same item, while the signal must fire because its row is another.
    queue.remove(queue.items()[0].id);
    model.apply(queue.items(), queue.index());
    EXPECT_EQ(model.currentItemID(), current);
    EXPECT_EQ(model.currentRow(), 0);
    EXPECT_EQ(changed.count(), 1) << "the row moved, so the view scrolls";
}

} // namespace
} // namespace lyrelle
