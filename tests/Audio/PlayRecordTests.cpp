/*
 * Checks when the playback controller reports a track as played, and how its state is saved and
 * restored. The fixture supplies a fake engine, resolver and clock, so a test scripts listening
 * time and reads the reports from played. A track has to be resolved and the engine ready before
 * listening counts. The later tests pass snapshots through restore() and compare the queue,
 * position and counters that result.
 */
#include "Support/PlaybackControllerFixture.hpp"

#include <functional>

namespace lyrelle::test {
namespace {

using PlayRecords = PlaybackControllerFixture;

TEST_F(PlayRecords, ATrackCountsByTheListeningRules) {
    // One row: a script run on a freshly started first track, and the exact records it must leave.
    struct Case {
        const char* name;
        std::int64_t durationMs;
        std::function<void()> script;
        std::vector<Played> expected;
    };
    // The lambdas reach the controller through the fixture, so after rebuild() they act on the new
    // one and not on the one that was there when they were made.
    const auto next = [&] { controller->next(); };
    const auto ended = [&] { controller->handleEvent(engineEvent::Finished{currentToken()}); };
    // A track that is left counts from 30 s or half its duration, whichever is less: 30 of 200 s,
    // but 20 of 40 s. An unknown duration of 0 must not make the half zero, so 29 s gives nothing.
    // A track that ends by itself needs more than 5 s: exactly 5 is too little, 5.2 counts.
    const Case cases[] = {
        {"29 s of 200 s", 200'000, [&] { listen(29), next(); }, {}},
        {"30 s of 200 s", 200'000, [&] { listen(30), next(); }, {{"t0", 30'000, false}}},
        {"half of 40 s", 40'000, [&] { listen(20), next(); }, {{"t0", 20'000, false}}},
        {"no duration, 29 s", 0, [&] { listen(29), next(); }, {}},
        {"no duration, ended after 10 s", 0, [&] { listen(10), ended(); }, {{"t0", 10'000, true}}},
        {"ended after exactly 5 s", 200'000, [&] { listen(5), ended(); }, {}},
        {"ended after 5.2 s", 200'000, [&] { listen(5.2), ended(); }, {{"t0", 5'200, true}}},
        {"10 s, a minute paused, 25 s",
         200'000,
         [&] {
             // Only the time playing adds up: 10 + 25 = 35 s, without the minute in between.
             listen(10);
             controller->pause();
             listen(60);
             controller->resume();
             listen(25);
             next();
         },
         {{"t0", 35'000, false}}},
        {"seek to 150 s and leave",
         200'000,
         [&] {
             // The position reaches 150 s although nothing was heard, so the count must come from
             // time listened and not from position.
             controller->seek(150);
             engineAt(150);
             controller->poll();
             next();
         },
         {}},
        {"asleep for a second between polls",
         200'000,
         [&] {
             // The second that passes in one jump between polls is left out: 20 + 10 gives 30 s,
             // not 31.
             listen(20);
             clock.advance(std::chrono::seconds(1));
             controller->poll();
             listen(10);
             controller->stop();
         },
         {{"t0", 30'000, false}}},
        {"buffering",
         200'000,
         [&] {
             // The clock runs for 40 s, but while the engine buffers there is nothing to hear.
             engine.currentStatus.isBuffering = true;
             listen(40);
             next();
         },
         {}},
        {"jump away",
         200'000,
         [&] {
             listen(31);
             controller->jump(controller->queue().items()[2].id);
         },
         {{"t0", 31'000, false}}},
        {"a failure skips without a record",
         200'000,
         [&] {
             // Forty seconds would be enough for a record had the track been left with next(); the
             // failure drops it.
             listen(40);
             controller->handleEvent(engineEvent::Failed{currentToken(), "x", false});
         },
         {}},
        {"pausing and seeking close nothing",
         200'000,
         [&] {
             // Enough was heard here too, but a record is written when the track is left, and none
             // of these steps leaves it.
             listen(40);
             controller->pause();
             controller->seek(10);
             controller->setRepeat(RepeatMode::all);
         },
         {}},
    };
    for (const Case& c : cases) {
        // Each row gets a new controller, so time heard or records made in one cannot reach the
        // next.
        rebuild();
        controller->play(tracks(3, c.durationMs), 0, false);
        resolveNext();
        ready();
        engineAt(0);
        c.script();
        EXPECT_EQ(played, c.expected) << c.name;
    }
}

TEST_F(PlayRecords, TheRecordNamesWhereTheTrackPlayedFrom) {
    controller->play(tracks(2), 0, false);
    resolver.succeed(0, SourceKind::local);
    executor.runPending();
    ready();
    engineAt(0);
    listen(30);
    controller->previous(); // restarts: no record
    // The 30 s heard before the restart still count when the track is left, though nothing was
    // played after it.
    controller->next();
    EXPECT_EQ(played, (std::vector<Played>{{"t0", 30'000, false, SourceKind::local}}));

    // The first stop leaves the second track, which was never heard; the second finds nothing
    // loaded. Neither may add a record.
    controller->stop();
    controller->stop();
    EXPECT_EQ(played.size(), 1U) << "nothing loaded, nothing closed";
}

TEST_F(PlayRecords, NothingIsRecordedAfterARestore) {
    // The snapshot's values are the track ids, index, position, shuffle flag and repeat mode.
    // Restoring loads nothing into the engine, so the 40 s that follow are not listening.
    controller->restore({{"t0", "t1"}, 0, 50, false, "off"}, tracks(2));
    listen(40);
    controller->next();
    EXPECT_TRUE(played.empty());
}

// MARK: snapshot and restore

std::vector<Track> withOpenedFiles(std::initializer_list<bool> opened) {
    // The counter runs over both kinds of track, so an id shows its place in the full list: {true,
    // false} gives "file:/music/0.flac" and "t1".
    std::vector<Track> made;
    int i = 0;
    for (const bool isFile : opened) {
        Track track;
        track.id = isFile ? "file:/music/" + std::to_string(i) + ".flac" : "t" + std::to_string(i);
        if (isFile) {
            track.externalFileURL = "/music/" + std::to_string(i) + ".flac";
        }
        made.push_back(track);
        ++i;
    }
    return made;
}

// Opened files are not saved, so the index has to be counted again among the tracks that are. With
// files at 0 and 2 and index 3, t1 and t3 are kept and t3 becomes index 1. If the current track is
// itself dropped, the index moves to the next kept one, or to the last when none follows, and the
// position goes back to 0. With nothing kept, both are 0.
TEST_F(PlayRecords, SnapshotCountsTheIndexAmongKeptTracks) {
    struct Case {
        std::initializer_list<bool> opened;
        std::int64_t index;
        std::vector<std::string> trackIDs;
        std::int64_t savedIndex;
        double savedPosition;
    };
    const Case cases[] = {
        {{false, false, false}, 1, {"t0", "t1", "t2"}, 1, 42},
        {{true, false, true, false}, 3, {"t1", "t3"}, 1, 42},
        {{false, true, false}, 1, {"t0", "t2"}, 1, 0},
        {{false, false, true}, 2, {"t0", "t1"}, 1, 0},
        {{true, true}, 1, {}, 0, 0},
    };
    for (const Case& c : cases) {
        rebuild();
        // The queue is built from the tracks passed in; the snapshot's own id list is left empty
        // here and does not matter.
        controller->restore({{}, c.index, 42, false, "off"}, withOpenedFiles(c.opened));
        const PlaybackSnapshot saved = controller->snapshot();
        EXPECT_EQ(saved.trackIDs, c.trackIDs) << c.index;
        EXPECT_EQ(saved.index, c.savedIndex) << c.index;
        EXPECT_EQ(saved.position, c.savedPosition) << c.index;
    }
}

TEST_F(PlayRecords, ASnapshotRestoresTheSameQueue) {
    controller->play(tracks(4), 2, false);
    controller->setRepeat(RepeatMode::all);
    controller->seek(61.5);
    // Goes through the text form, so the position and repeat mode must survive being written and
    // parsed as well.
    const auto text = controller->snapshot().text();

    rebuild();
    const PlaybackSnapshot read = PlaybackSnapshot::fromText(text);
    controller->restore(read, tracks(4));
    EXPECT_EQ(controller->snapshot(), read);
    EXPECT_EQ(currentTrackID(), "t2");
    EXPECT_EQ(controller->position(), 61.5);
    // The duration comes from the track itself, as the engine has loaded nothing yet.
    EXPECT_EQ(controller->duration(), 200);
    EXPECT_FALSE(controller->isPlaying());
    EXPECT_EQ(trackChanges, 1);
    EXPECT_TRUE(engine.loads.empty());
    EXPECT_EQ(resolver.waiting(), 0U);

    // Resolving starts only now, and the load must begin at the saved position instead of at 0.
    controller->resume();
    resolveNext();
    EXPECT_EQ(engine.loads.back().startAt, 61.5);
}

TEST_F(PlayRecords, RestoreTable) {
    struct Case {
        std::int64_t index;
        const char* repeatMode;
        std::int64_t expectedIndex;
        RepeatMode expectedMode;
    };
    // An index outside the three tracks is pulled to the nearest end: 7 gives 2 and -2 gives 0.
    // The repeat mode must match in lower case, so "ALL" falls back to off.
    for (const Case& c : {Case{7, "all", 2, RepeatMode::all}, Case{-2, "one", 0, RepeatMode::one},
                          Case{1, "ALL", 1, RepeatMode::off}, Case{1, "", 1, RepeatMode::off}}) {
        rebuild();
        controller->restore({{"t0", "t1", "t2"}, c.index, 0, true, c.repeatMode}, tracks(3));
        EXPECT_EQ(controller->queue().index(), c.expectedIndex) << c.index;
        EXPECT_EQ(controller->queue().repeatMode(), c.expectedMode) << c.repeatMode;
        EXPECT_TRUE(controller->queue().shuffle()) << "the saved flag";
        std::vector<std::string> order;
        for (const QueueItem& item : controller->queue().items()) {
            order.push_back(item.track.id);
        }
        EXPECT_EQ(order, (std::vector<std::string>{"t0", "t1", "t2"}))
            << "the saved order, not shuffled again";
        EXPECT_EQ(controller->revision(), 1);
    }

    rebuild();
    // Ids with no tracks to go with them restore nothing: the queue, position and revision stay as
    // in a new controller, and no track change is announced.
    controller->restore({{"t0"}, 0, 10, false, "all"}, {});
    EXPECT_EQ(controller->revision(), 0);
    EXPECT_TRUE(controller->queue().isEmpty());
    EXPECT_EQ(controller->position(), 0);
    EXPECT_EQ(trackChanges, 0);
}

} // namespace
} // namespace lyrelle::test
