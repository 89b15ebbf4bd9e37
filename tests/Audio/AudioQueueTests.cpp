/*
 * Checks the play queue: the order of its items, the current index, shuffling, repeat modes and
 * the edits that must leave the current item in place. Small helpers build tracks from bare ids,
 * give the queue a repeatable random source and reduce its items to track ids for comparison. Most
 * tests pin exact orders and indexes, several through tables of rows. The last one applies
 * thousands of random operations to one queue and checks the invariants after each.
 */
#include "Audio/AudioQueue.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <set>

namespace lyrelle {
namespace {

// Sets only the id, leaving the other fields at their defaults. An id may be repeated to queue
// several copies of one track.
std::vector<Track> tracks(std::initializer_list<const char*> ids) {
    std::vector<Track> made;
    for (const char* id : ids) {
        Track track;
        track.id = id;
        made.push_back(track);
    }
    return made;
}

// The closure owns its generator, and `mutable` lets the state advance from call to call. Queues
// seeded alike start from the same sequence, so a shuffle can be repeated.
AudioQueue::RandomSource seeded(std::uint64_t seed) {
    return [generator = std::mt19937_64(seed)]() mutable { return generator(); };
}

// Gives the ids of the tracks, not of the queue items: two items of one track look the same here
// and differ only in `item.id`.
std::vector<std::string> trackIDs(const AudioQueue& queue) {
    std::vector<std::string> ids;
    for (const auto& item : queue.items()) {
        ids.push_back(item.track.id);
    }
    return ids;
}

using Ids = std::vector<std::string>;

TEST(AudioQueue, SetClampsTheStartAndReplacesEverything) {
    AudioQueue queue(seeded(1));
    queue.set(tracks({"a", "b", "c"}), -5, std::nullopt);
    EXPECT_EQ(queue.index(), 0);
    queue.set(tracks({"a", "b", "c"}), 99, std::nullopt);
    EXPECT_EQ(queue.index(), 2);
    EXPECT_EQ(queue.current()->track.id, "c");
    // No index is valid in an empty queue, so it rests at 0. A null `current()` is what tells this
    // apart from standing on the first item.
    queue.set({}, 3, std::nullopt);
    EXPECT_TRUE(queue.isEmpty());
    EXPECT_EQ(queue.index(), 0);
    EXPECT_EQ(queue.current(), nullptr);
    EXPECT_TRUE(queue.originalOrder().empty());
}

TEST(AudioQueue, ShuffleMovesOnlyUpcomingItemsAndKeepsTheFlagWhenNone) {
    AudioQueue queue(seeded(7));
    const auto many = tracks({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"});
    // Starting at d (index 3) leaves e to j free to move. Six items could by chance come back in
    // their old order, 1 time in 720, so the fixed seed matters to the inequality below.
    queue.set(many, 3, true);
    EXPECT_TRUE(queue.shuffle());
    EXPECT_EQ(trackIDs(queue)[0], "a");
    EXPECT_EQ(trackIDs(queue)[3], "d");
    EXPECT_NE(trackIDs(queue), (Ids{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}));

    // `nullopt` keeps the flag that the previous `set` turned on, while `false` further down turns
    // it off and keeps the order given.
    queue.set(many, 0, std::nullopt);
    EXPECT_TRUE(queue.shuffle());
    EXPECT_EQ(trackIDs(queue)[0], "a");

    queue.set(many, 0, false);
    EXPECT_FALSE(queue.shuffle());
    EXPECT_EQ(trackIDs(queue), (Ids{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}));
}

TEST(AudioQueue, ShuffleOffRestoresTheAddedOrderAndKeepsTheCurrentItem) {
    AudioQueue queue(seeded(3));
    queue.set(tracks({"a", "b", "c", "d", "e", "f"}), 1, false);
    // Playing order and added order part here: n goes right after the current b, but counts as
    // added last, so turning shuffle off puts it behind f.
    queue.playNext(tracks({"n"}));
    EXPECT_EQ(trackIDs(queue), (Ids{"a", "b", "n", "c", "d", "e", "f"}));

    queue.setShuffle(true);
    // Turning shuffle on when it is already on must not draw a new order, so the whole queue has
    // to equal this copy.
    const AudioQueue afterFirstShuffle = queue;
    queue.setShuffle(true);
    EXPECT_EQ(queue, afterFirstShuffle);

    // Which item stands at 4 depends on the shuffle, so it is remembered by id. Its index may
    // change when the added order returns.
    queue.jump(4);
    const std::string currentID = queue.current()->id;
    queue.setShuffle(false);
    EXPECT_EQ(trackIDs(queue), (Ids{"a", "b", "c", "d", "e", "f", "n"}));
    EXPECT_EQ(queue.current()->id, currentID);

    AudioQueue empty;
    empty.setShuffle(true);
    empty.setShuffle(false);
    EXPECT_FALSE(empty.shuffle());
    EXPECT_TRUE(empty.isEmpty());
}

TEST(AudioQueue, EditsFollowTheirRules) {
    // The target of `move` is a gap counted before the item is taken out: with five items, 0 to 5
    // puts a last, and 2 to 3 changes nothing. `expectedIndex` follows c wherever it goes, except
    // in the jump rows that land.
    struct Row {
        const char* name;
        std::function<void(AudioQueue&)> edit;
        Ids expected;
        std::int64_t expectedIndex;
    };
    // Every row starts from a, b, c, d, e with c current.
    const std::vector<Row> rows = {
        {"remove current", [](AudioQueue& q) { q.remove(q.current()->id); }, {"a", "b", "c", "d", "e"}, 2},
        {"remove unknown", [](AudioQueue& q) { q.remove("nope"); }, {"a", "b", "c", "d", "e"}, 2},
        {"remove before", [](AudioQueue& q) { q.remove(q.items()[0].id); }, {"b", "c", "d", "e"}, 1},
        {"remove after", [](AudioQueue& q) { q.remove(q.items()[4].id); }, {"a", "b", "c", "d"}, 2},
        {"move 2 to 3", [](AudioQueue& q) { q.move(2, 3); }, {"a", "b", "c", "d", "e"}, 2},
        {"move 2 to 2", [](AudioQueue& q) { q.move(2, 2); }, {"a", "b", "c", "d", "e"}, 2},
        {"move 0 to end", [](AudioQueue& q) { q.move(0, 5); }, {"b", "c", "d", "e", "a"}, 1},
        {"move current", [](AudioQueue& q) { q.move(2, 0); }, {"c", "a", "b", "d", "e"}, 0},
        {"move 4 to 1", [](AudioQueue& q) { q.move(4, 1); }, {"a", "e", "b", "c", "d"}, 3},
        {"move out of range", [](AudioQueue& q) { q.move(5, 0); }, {"a", "b", "c", "d", "e"}, 2},
        {"clear upcoming", [](AudioQueue& q) { q.clearUpcoming(); }, {"a", "b", "c"}, 2},
        {"play next",
         [](AudioQueue& q) {
             q.playNext(tracks({"x", "y"}));
         },
         {"a", "b", "c", "x", "y", "d", "e"},
         2},
        {"append", [](AudioQueue& q) { q.append(tracks({"x"})); }, {"a", "b", "c", "d", "e", "x"}, 2},
        {"jump", [](AudioQueue& q) { q.jump(4); }, {"a", "b", "c", "d", "e"}, 4},
        {"jump outside", [](AudioQueue& q) { q.jump(5); }, {"a", "b", "c", "d", "e"}, 2},
        {"jump by id", [](AudioQueue& q) { q.jump(q.items()[1].id); }, {"a", "b", "c", "d", "e"}, 1},
    };
    for (const auto& row : rows) {
        AudioQueue queue(seeded(1));
        queue.set(tracks({"a", "b", "c", "d", "e"}), 2, false);
        row.edit(queue);
        EXPECT_EQ(trackIDs(queue), row.expected) << row.name;
        EXPECT_EQ(queue.index(), row.expectedIndex) << row.name;
        // The set drops repeated ids, so an id listed twice in place of another, or one left
        // behind by `remove`, makes the sizes differ.
        EXPECT_EQ(std::set<std::string>(queue.originalOrder().begin(), queue.originalOrder().end()).size(),
                  queue.items().size())
            << row.name;
    }
}

TEST(AudioQueue, PlayNextOnAnEmptyQueueStartsIt) {
    AudioQueue queue;
    queue.playNext(tracks({"x", "y"}));
    EXPECT_EQ(trackIDs(queue), (Ids{"x", "y"}));
    EXPECT_EQ(queue.current()->track.id, "x");
}

TEST(AudioQueue, ItemsOfOneTrackAreIndependent) {
    AudioQueue queue;
    queue.set(tracks({"a", "a", "a"}), 0, false);
    // Copied, because the item that holds this id is about to be removed.
    const std::string second = queue.items()[1].id;
    queue.remove(second);
    EXPECT_EQ(queue.items().size(), 2u);
    EXPECT_NE(queue.items()[1].id, second);
    queue.jump(queue.items()[1].id);
    EXPECT_EQ(queue.index(), 1);
}

TEST(AudioQueue, RefreshReplacesTracksInPlaceWithTheFirstCopy) {
    AudioQueue queue;
    queue.set(tracks({"a", "b", "a"}), 1, false);
    const AudioQueue before = queue;
    // Two copies of a disagree, and only the first is a favorite: both queued a's must take that
    // one. b has no fresher copy and stays as it was, and z is not in the queue.
    auto fresher = tracks({"a", "a", "z"});
    fresher[0].favorite = true;
    queue.refresh(fresher);
    EXPECT_TRUE(queue.items()[0].track.favorite);
    EXPECT_TRUE(queue.items()[2].track.favorite);
    EXPECT_FALSE(queue.items()[1].track.favorite);
    EXPECT_EQ(queue.items()[0].id, before.items()[0].id);
    EXPECT_EQ(queue.index(), 1);
    // Equality looks at the track data too, not just at ids and position.
    EXPECT_NE(queue, before);
}

TEST(AudioQueue, NextAndPreviousFollowTheRepeatMode) {
    struct Row {
        RepeatMode mode;
        std::int64_t at;
        // Matters in mode `one`: at index 1, an automatic step stays on 1, while a manual step
        // from 2 wraps to 0. Going back wraps only in mode `all`, from 0 to 2.
        bool automatic;
        std::optional<std::int64_t> next;
        std::optional<std::int64_t> previous;
    };
    const Row rows[] = {
        {RepeatMode::off, 0, false, 1, std::nullopt},
        {RepeatMode::off, 1, true, 2, 0},
        {RepeatMode::off, 2, false, std::nullopt, 1},
        {RepeatMode::off, 2, true, std::nullopt, 1},
        {RepeatMode::all, 0, false, 1, 2},
        {RepeatMode::all, 2, false, 0, 1},
        {RepeatMode::all, 2, true, 0, 1},
        {RepeatMode::one, 0, false, 1, std::nullopt},
        {RepeatMode::one, 1, true, 1, 0},
        {RepeatMode::one, 2, true, 2, 1},
        {RepeatMode::one, 2, false, 0, 1},
    };
    for (const auto& row : rows) {
        AudioQueue queue;
        queue.set(tracks({"a", "b", "c"}), row.at, false);
        queue.setRepeatMode(row.mode);
        EXPECT_EQ(queue.nextIndex(row.automatic), row.next) << text(row.mode) << " at " << row.at;
        EXPECT_EQ(queue.previousIndex(), row.previous) << text(row.mode) << " at " << row.at;
    }
    // With no items there is nothing to wrap to, even in mode `all`.
    AudioQueue empty;
    empty.setRepeatMode(RepeatMode::all);
    EXPECT_EQ(empty.nextIndex(true), std::nullopt);
    EXPECT_EQ(empty.previousIndex(), std::nullopt);
}

TEST(AudioQueue, RepeatModeTexts) {
    EXPECT_EQ(repeatModeFromText("all"), RepeatMode::all);
    // The match is case-sensitive, and unknown text gives no mode rather than a default.
    EXPECT_EQ(repeatModeFromText("ALL"), std::nullopt);
    EXPECT_EQ(text(RepeatMode::one), "one");
}

TEST(AudioQueue, RandomEditsKeepTheInvariants) {
    // Separate from the queue's own source, so the numbers a shuffle draws do not alter the choice
    // of operations.
    std::mt19937_64 chooser(42);
    AudioQueue queue(seeded(42));
    const auto pool = tracks({"a", "b", "c", "d", "e", "f"});
    for (int step = 0; step < 5000; ++step) {
        const auto count = static_cast<std::int64_t>(queue.items().size());
        // The bound is included: `any(5)` gives 0 to 5. It must not be -1, which would divide by
        // zero; hence the count check before `remove`.
        const auto any = [&](std::int64_t bound) {
            return static_cast<std::int64_t>(chooser() % (bound + 1));
        };
        const std::optional<std::string> currentID =
            queue.current() ? std::optional(queue.current()->id) : std::nullopt;
        const auto operation = chooser() % 10;
        switch (operation) {
        case 0:
            // Takes the first 0 to 5 tracks of the pool and a start from -1 to 5, so both ends of
            // the clamping are met. One time in three the shuffle flag is left alone.
            queue.set({pool.begin(), pool.begin() + any(5)}, any(6) - 1,
                      chooser() % 3 == 0 ? std::nullopt : std::optional(chooser() % 2 == 0));
            break;
        case 1:
            queue.setShuffle(chooser() % 2 == 0);
            break;
        case 2:
            queue.playNext({pool[static_cast<std::size_t>(any(5))]});
            break;
        case 3:
            queue.append({pool[static_cast<std::size_t>(any(5))]});
            break;
        case 4:
            if (count > 0) {
                // May pick the current item, which `remove` leaves in place, so the check on the
                // current id still holds.
                queue.remove(queue.items()[static_cast<std::size_t>(any(count - 1))].id);
            }
            break;
        case 5:
            // The source runs from -1 to `count` and the target from 0 to `count + 1`, one step
            // outside the valid ranges.
            queue.move(any(count + 1) - 1, any(count + 1));
            break;
        case 6:
            queue.clearUpcoming();
            break;
        case 7:
            queue.jump(any(count + 1) - 1);
            break;
        case 8:
            queue.shuffleUpcoming();
            break;
        default:
            queue.refresh(pool);
            break;
        }
        const auto& items = queue.items();
        if (items.empty()) {
            ASSERT_EQ(queue.index(), 0);
        } else {
            ASSERT_GE(queue.index(), 0);
            ASSERT_LT(queue.index(), static_cast<std::int64_t>(items.size()));
        }
        std::vector<std::string> ids;
        for (const auto& item : items) {
            ids.push_back(item.id);
        }
        // A copy, since it gets sorted. Sorting both lists ignores the playing order and requires
        // the same item ids in each.
        auto order = queue.originalOrder();
        std::sort(ids.begin(), ids.end());
        std::sort(order.begin(), order.end());
        ASSERT_EQ(ids, order) << "step " << step;
        // Only `set` and `jump` may change the current item. After the others it must still exist,
        // so `current()` is not null here.
        if (currentID && operation != 0 && operation != 7) {
            ASSERT_EQ(queue.current()->id, *currentID) << "step " << step << " operation " << operation;
        }
    }
}

} // namespace
} // namespace lyrelle
