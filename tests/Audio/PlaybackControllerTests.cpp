/*
 * Checks what user commands do to a playback controller: its queue, its published state, and what
 * it asks of a fake resolver and a fake engine. Time moves only when a test says so. A command
 * that loads leaves a request in `resolver`, an answer to that request waits in `executor`, and
 * running the executor hands the source to `engine`. A playing track also asks for its follow-up,
 * so a waiting request may be a load or a preparation. Many tests therefore clear or count
 * requests before the command they examine.
 */
#include "Audio/PlaybackError.hpp"
#include "Support/PlaybackControllerFixture.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lyrelle::test {
namespace {

using PlaybackCommands = PlaybackControllerFixture;

// Lists track ids in play order. The items also carry ids of their own, and those are what `jump`
// and `removeFromQueue` take, so the two kinds must not be mixed in a test.
std::vector<std::string> ids(const AudioQueue& queue) {
    std::vector<std::string> result;
    for (const auto& item : queue.items()) {
        result.push_back(item.track.id);
    }
    return result;
}

// The state is published at once, before any source exists: the duration of 200 s comes from the
// track itself, since the engine has reported nothing yet.
TEST_F(PlaybackCommands, PlayStartsTheChosenTrackAndLoadsItOnceResolved) {
    controller->play(tracks(3), 1, std::nullopt);
    EXPECT_EQ(currentTrackID(), "t1");
    EXPECT_TRUE(controller->isPlaying());
    EXPECT_TRUE(controller->isBuffering());
    EXPECT_EQ(controller->duration(), 200);
    EXPECT_EQ(controller->revision(), 1);
    EXPECT_EQ(trackChanges, 1);
    ASSERT_EQ(resolver.waiting(), 1U);
    EXPECT_EQ(resolver.requests[0].track.id, "t1");
    EXPECT_TRUE(engine.loads.empty()) << "nothing reaches the engine before the source is resolved";

    resolver.succeed(0, SourceKind::cache, true);
    EXPECT_TRUE(engine.loads.empty()) << "the result comes back through the executor";
    executor.runPending();
    ASSERT_EQ(engine.loads.size(), 1U);
    EXPECT_EQ(engine.loads[0].gainDB, -3.5F);
    EXPECT_EQ(controller->sourceKind(), SourceKind::cache);
    EXPECT_TRUE(controller->isRendition());
}

// Forty seconds of listening come first so that there is an open play record to lose. Were the
// empty list treated as a new queue, the record for t0 would be closed and show up in `played`.
TEST_F(PlaybackCommands, PlayWithNoTracksChangesNothing) {
    startPlaying(tracks(2));
    engineAt(0);
    listen(40);
    const auto revision = controller->revision();
    notifications.clear();

    controller->play({}, 0, true);

    EXPECT_EQ(controller->revision(), revision);
    EXPECT_TRUE(notifications.empty());
    EXPECT_TRUE(played.empty()) << "the play record stays open";
    EXPECT_EQ(engine.loads.size(), 1U);
}

// With an explicit `true`, the start index 0 is not binding: the controller draws the start
// position itself.
TEST_F(PlaybackCommands, ShuffleStartsAtARandomPositionAndShufflesOnlyWhatFollows) {
    std::set<std::int64_t> starts;
    // The loop variable is the fixture's own `seed`, set before `rebuild()` so that every new
    // controller draws with a different one.
    for (seed = 1; seed <= 12; ++seed) {
        rebuild();
        controller->play(tracks(10), 0, true);
        const auto& queue = controller->queue();
        EXPECT_TRUE(queue.shuffle());
        starts.insert(queue.index());
        auto order = ids(queue);
        // Items up to and including the current one keep their original places. If the draw gives
        // index 4, t0 to t4 must stand in order and only t5 to t9 may be mixed.
        for (std::int64_t i = 0; i <= queue.index(); ++i) {
            EXPECT_EQ(order[std::size_t(i)], "t" + std::to_string(i));
        }
        // Sorting hides the shuffled tail and leaves the check that no track was lost or doubled.
        // Text order equals number order here because the ids have a single digit; an eleventh
        // track, t10, would sort before t2.
        std::sort(order.begin(), order.end());
        EXPECT_EQ(order,
                  (std::vector<std::string>{"t0", "t1", "t2", "t3", "t4", "t5", "t6", "t7", "t8", "t9"}));
    }
    // Twelve seeds must give at least four different start positions, which a fixed start would
    // fail.
    EXPECT_GT(starts.size(), 3U);
}

// The third argument of `play` has three meanings: `nullopt` keeps the queue's flag, `true` and
// `false` set it. With the flag merely kept on, playback still starts at the requested index 2 and
// not at a random one.
TEST_F(PlaybackCommands, ShuffleNoneKeepsTheQueueFlagAndFalseClearsIt) {
    controller->setShuffle(true);
    controller->play(tracks(5), 2, std::nullopt);
    EXPECT_TRUE(controller->queue().shuffle());
    EXPECT_EQ(controller->queue().index(), 2);

    controller->play(tracks(5), 2, false);
    EXPECT_FALSE(controller->queue().shuffle());
    EXPECT_EQ(ids(controller->queue()), (std::vector<std::string>{"t0", "t1", "t2", "t3", "t4"}));
}

// The same command has two outcomes. On an empty queue it starts playback; on a playing queue it
// only inserts behind the current item.
TEST_F(PlaybackCommands, PlayNextStartsAnEmptyQueueAndNeverInterruptsAPlayingOne) {
    controller->playNext(tracks(2));
    EXPECT_EQ(currentTrackID(), "t0");
    resolveNext();
    EXPECT_EQ(engine.loads.size(), 1U);

    // The follow-up is requested once the current track is loaded, so t0 has to get this far
    // before there is a preparation for the insertion to replace.
    ready();
    resolveNext(); // the follow-up, t1
    const auto revision = controller->revision();
    auto more = tracks(4);
    controller->playNext({more[3]});

    // t3 lands directly after t0 and pushes t1 back. The load count stays at 1, which shows that
    // t0 was not loaded again.
    EXPECT_EQ(currentTrackID(), "t0");
    EXPECT_EQ(ids(controller->queue()), (std::vector<std::string>{"t0", "t3", "t1"}));
    EXPECT_EQ(controller->revision(), revision + 1);
    EXPECT_EQ(engine.loads.size(), 1U);
    ASSERT_EQ(resolver.waiting(), 1U);
    EXPECT_EQ(resolver.requests[0].track.id, "t3") << "the new follow-up is prepared";

    controller->addToQueue({more[2]});
    EXPECT_EQ(ids(controller->queue()).back(), "t2");
    EXPECT_EQ(engine.loads.size(), 1U);
}

// Starts on the last of three tracks. Repeat off leaves everything as it is, and the track keeps
// playing. Repeat one wraps to the start just like repeat all, because that mode holds the item
// only when a track ends by itself, not when the user asks for the next one.
TEST_F(PlaybackCommands, NextAtTheEndFollowsTheRepeatMode) {
    for (const RepeatMode mode : {RepeatMode::off, RepeatMode::all, RepeatMode::one}) {
        rebuild();
        startPlaying(tracks(3), 2);
        controller->setRepeat(mode);
        // Drops the follow-up requests made by starting and by `setRepeat`, so that what waits
        // afterwards is the load made by `next()`.
        resolver.requests.clear();
        const auto revision = controller->revision();

        controller->next();

        const bool wraps = mode != RepeatMode::off;
        EXPECT_EQ(controller->queue().index(), wraps ? 0 : 2) << text(mode);
        EXPECT_TRUE(controller->isPlaying());
        EXPECT_EQ(controller->revision(), wraps ? revision + 1 : revision);
        ASSERT_EQ(resolver.waiting(), wraps ? 1U : 0U);
        if (wraps) {
            EXPECT_EQ(resolver.requests[0].track.id, "t0");
        }
    }
}

// Past three seconds the track restarts; at exactly 3 it still steps back. On the first item only
// repeat all wraps, to index 2. Repeat one restarts there, unlike `next()`, which wraps in that
// mode.
TEST_F(PlaybackCommands, PreviousRestartsOrStepsBack) {
    struct Case {
        std::int64_t start;
        double position;
        RepeatMode mode;
        std::int64_t expectedIndex;
        bool restarts;
    };
    const Case cases[] = {
        {1, 3.5, RepeatMode::off, 1, true}, {1, 2, RepeatMode::off, 0, false},
        {1, 3, RepeatMode::off, 0, false},  {0, 1, RepeatMode::all, 2, false},
        {0, 1, RepeatMode::off, 0, true},   {0, 1, RepeatMode::one, 0, true},
    };
    for (const Case& c : cases) {
        rebuild();
        startPlaying(tracks(3), c.start);
        controller->setRepeat(c.mode);
        // Seeking is how the case reaches its position. That seek is itself recorded by the
        // engine, hence the clearing below before `previous()` runs.
        controller->seek(c.position);
        const auto loads = resolver.requests.size();
        engine.seeks.clear();

        controller->previous();

        EXPECT_EQ(controller->queue().index(), c.expectedIndex) << c.start << " " << c.position;
        if (c.restarts) {
            EXPECT_EQ(engine.seeks, std::vector<double>{0});
            EXPECT_EQ(controller->position(), 0);
        } else {
            EXPECT_TRUE(engine.seeks.empty());
            EXPECT_GT(resolver.requests.size(), loads) << "the previous item loads";
        }
    }
}

// Targets are held between 0 and the duration. A duration of 0 means the length is unknown, so
// there is no upper limit and 500 stays 500. Not-a-number becomes 0, as it would slip through
// ordinary comparisons.
TEST_F(PlaybackCommands, SeekIsClampedToTheTrack) {
    struct Case {
        double duration;
        double target;
        double expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Case& c : {Case{300, -4, 0}, Case{300, 500, 300}, Case{0, 500, 500}, Case{300, nan, 0},
                          Case{300, 120.5, 120.5}}) {
        rebuild();
        // Tracks state their length in milliseconds while the controller works in seconds: 300
        // becomes 300000 here.
        controller->play(tracks(1, std::int64_t(c.duration * 1000)), 0, false);
        resolveNext();
        controller->seek(c.target);
        EXPECT_EQ(controller->position(), c.expected) << c.target;
        EXPECT_EQ(engine.seeks, std::vector<double>{c.expected});
    }

    // A restored queue has a position but no load. Skipping 15 s from 10 gives 25 without a call
    // to the engine, which holds nothing to seek in.
    rebuild();
    controller->restore({{"t0"}, 0, 10, false, "off"}, tracks(1));
    controller->skip(15);
    EXPECT_EQ(controller->position(), 25);
    EXPECT_TRUE(engine.seeks.empty()) << "nothing loaded: only the position moves";
}

// `next()` leaves the request for t0 unanswered beside the one for t1. Whichever is answered
// first, only the newest load may reach the engine.
TEST_F(PlaybackCommands, ALateResolutionIsDroppedAndItsSourceCancelled) {
    controller->play(tracks(3), 0, false);
    controller->next();
    ASSERT_EQ(resolver.waiting(), 2U);

    // Answers t1 before t0, so the outdated result arrives after the valid one has been loaded and
    // must not replace it.
    const auto fresh = resolver.succeed(1);
    executor.runPending();
    const auto late = resolveNext();

    EXPECT_TRUE(late->cancelled);
    EXPECT_FALSE(fresh->cancelled);
    ASSERT_EQ(engine.loads.size(), 1U);
    EXPECT_EQ(engine.loads[0].source, fresh);
    EXPECT_EQ(currentTrackID(), "t1");
}

TEST_F(PlaybackCommands, AResolutionThatOutlivesTheControllerCancelsItsSource) {
    controller->play(tracks(1), 0, false);
    // Copies the request, and with it the completion, so that it can still be called once the
    // controller is gone.
    auto request = resolver.requests[0];
    controller.reset();
    auto source = std::make_shared<InertSource>();
    request.completion(ResolvedSource{source, 0, SourceKind::stream, 0, false});
    executor.runPending();
    // Nobody is left to take the source, so the completion path itself has to cancel it; otherwise
    // it would keep working for a track that will never play.
    EXPECT_TRUE(source->cancelled);
    EXPECT_TRUE(engine.loads.empty());
}

// Stopping is not clearing: index 1 stays current, and the pending load is outdated by the stop
// even though no other load replaces it.
TEST_F(PlaybackCommands, StopWhileBufferingClearsBothFlagsAndKeepsTheQueue) {
    controller->play(tracks(3), 1, false);
    ASSERT_TRUE(controller->isBuffering());
    controller->stop();
    EXPECT_FALSE(controller->isPlaying());
    EXPECT_FALSE(controller->isBuffering());
    EXPECT_EQ(controller->position(), 0);
    EXPECT_EQ(controller->queue().index(), 1);
    EXPECT_EQ(engine.stopCalls, 1);

    const auto source = resolveNext();
    EXPECT_TRUE(source->cancelled) << "a load still resolving after stop is dropped";
    EXPECT_TRUE(engine.loads.empty());
}

TEST_F(PlaybackCommands, TransportFollowsPlayPauseAndResume) {
    startPlaying(tracks(2));
    controller->togglePlay();
    EXPECT_FALSE(controller->isPlaying());
    EXPECT_EQ(engine.pauseCalls, 1);
    controller->togglePlay();
    EXPECT_TRUE(controller->isPlaying());
    EXPECT_EQ(engine.playCalls, 1);

    // After a stop nothing is loaded, so the seek only moves the position and `resume()` has to
    // make a new load, which starts at that 42.
    controller->stop();
    controller->seek(42);
    controller->resume();
    resolver.requests.erase(resolver.requests.begin()); // the abandoned follow-up
    resolveNext();
    EXPECT_EQ(engine.loads.back().startAt, 42) << "a stopped track resumes where position says";
}

// A slow server can keep a track resolving for a while; what the user does meanwhile holds for the
// load, and the engine, which still holds the previous track, is not sought.
TEST_F(PlaybackCommands, APauseOrASeekWhileTheTrackResolvesHoldsForItsLoad) {
    // Pause and seek both fall between the request and its answer. They must be kept and handed
    // over with the load, as `autoplay` false and `startAt` 42.
    controller->play(tracks(2), 0, false);
    controller->pause();
    controller->seek(42);
    EXPECT_TRUE(engine.seeks.empty());
    resolveNext();
    ASSERT_EQ(engine.loads.size(), 1U);
    EXPECT_EQ(engine.loads[0].startAt, 42);
    EXPECT_FALSE(engine.loads[0].autoplay);
    EXPECT_FALSE(engine.status().isPlaying);
    EXPECT_FALSE(controller->isPlaying());

    // The opposite direction: the last wish before the answer wins. Calling play on the engine now
    // would sound t0 again while t1 is the current track, so the resume travels as `autoplay`.
    controller->next();
    controller->pause();
    controller->resume();
    EXPECT_EQ(engine.playCalls, 0) << "the engine holds the previous track";
    resolveNext();
    EXPECT_TRUE(engine.loads.back().autoplay);
    EXPECT_TRUE(engine.status().isPlaying);
}

// Every settings change reaches the engine, but a preparation is costly to repeat, so only changes
// that affect the passage between two tracks discard it.
TEST_F(PlaybackCommands, ApplyPreparesAgainOnlyWhenTransitionsChange) {
    startPlaying(tracks(3));
    resolveNext();
    ASSERT_EQ(engine.prepared.size(), 1U);
    const auto cancels = engine.cancelNextCalls;

    // Volume and equalizer apply to whatever is playing. The prepared item stays valid, so nothing
    // is cancelled or requested.
    EngineSettings settings;
    settings.volume = 0.5F;
    settings.eqEnabled = true;
    settings.eqGains[3] = 4;
    controller->apply(settings);
    EXPECT_EQ(engine.cancelNextCalls, cancels);
    EXPECT_EQ(resolver.waiting(), 0U);
    EXPECT_EQ(engine.applied.back(), settings);
    EXPECT_EQ(controller->settings(), settings);

    // Crossfade length, and direct mode below, alter how the next track is joined on: the old
    // preparation is cancelled and the follow-up requested again.
    settings.crossfade = 4;
    controller->apply(settings);
    EXPECT_EQ(engine.cancelNextCalls, cancels + 1);
    EXPECT_EQ(resolver.waiting(), 1U);

    settings.directMode = true;
    controller->apply(settings);
    EXPECT_EQ(engine.cancelNextCalls, cancels + 2);
}

// Volume runs from 0 to 1. Not-a-number becomes 1 and not 0, unlike a seek target.
TEST_F(PlaybackCommands, SetVolumeIsClampedAndNotANumberMeansFull) {
    struct Case {
        double volume;
        float expected;
    };
    for (const Case& c :
         {Case{0.3, 0.3F}, Case{-1, 0}, Case{7, 1}, Case{std::numeric_limits<double>::quiet_NaN(), 1}}) {
        controller->setVolume(c.volume);
        EXPECT_EQ(controller->settings().volume, c.expected) << c.volume;
        EXPECT_EQ(engine.applied.back().volume, c.expected);
    }
    EXPECT_EQ(resolver.waiting(), 0U);
}

// Offline, the search for a follow-up looks only forward from t1 while repeat is off. t0 is
// available but lies behind, so it is not chosen.
TEST_F(PlaybackCommands, OfflineWithNothingLaterAvailableNothingIsPrepared) {
    online = false;
    availableOffline = {"t0", "t1"};
    startPlaying(tracks(4), 1);
    EXPECT_EQ(resolver.waiting(), 0U);

    // Availability is read when a preparation is made; adding t3 triggers nothing by itself.
    // Setting the repeat mode prepares again even though the mode was already off.
    availableOffline.insert("t3");
    controller->setRepeat(RepeatMode::off);
    ASSERT_EQ(resolver.waiting(), 1U);
    EXPECT_EQ(resolver.requests[0].track.id, "t3") << "unavailable t2 is passed over";
}

// With repeat all the search goes past the end: from t1 over the unavailable t2 and round to t0.
TEST_F(PlaybackCommands, OfflineWalkWrapsOnlyWhenRepeating) {
    online = false;
    availableOffline = {"t0"};
    startPlaying(tracks(3), 1);
    EXPECT_EQ(resolver.waiting(), 0U);
    controller->setRepeat(RepeatMode::all);
    ASSERT_EQ(resolver.waiting(), 1U);
    EXPECT_EQ(resolver.requests[0].track.id, "t0");
}

// `jump` takes an item id. Naming the current item neither restarts it nor raises the revision,
// and an id no longer in the queue is ignored.
TEST_F(PlaybackCommands, JumpToTheCurrentOrAMissingItemDoesNothing) {
    startPlaying(tracks(3));
    resolver.requests.clear();
    const auto revision = controller->revision();
    controller->jump(controller->current()->id);
    controller->jump("gone");
    EXPECT_EQ(controller->revision(), revision);
    EXPECT_EQ(resolver.waiting(), 0U);

    controller->jump(controller->queue().items()[2].id);
    EXPECT_EQ(currentTrackID(), "t2");
    EXPECT_EQ(resolver.waiting(), 1U);
}

// The token identifies a load, not an item. Without a new one the controller could not tell the
// advance into the repeated play from an event about the play that is ending.
TEST_F(PlaybackCommands, RepeatOneFollowsWithTheSameItemUnderANewToken) {
    controller->setRepeat(RepeatMode::one);
    startPlaying(tracks(2));
    resolveNext();
    ASSERT_EQ(engine.prepared.size(), 1U);
    EXPECT_NE(preparedToken(), currentToken());
    const auto item = controller->current()->id;
    const auto revision = controller->revision();

    controller->handleEvent(engineEvent::Advanced{preparedToken()});
    EXPECT_EQ(controller->current()->id, item);
    EXPECT_EQ(controller->revision(), revision + 1);
}

// Each edit requests the new follow-up while older requests may still be unanswered, so an answer
// counts only if it belongs to the latest one.
TEST_F(PlaybackCommands, QueueEditsPrepareTheNewFollowUpAndDropStaleOnes) {
    startPlaying(tracks(4));
    ASSERT_EQ(resolver.waiting(), 1U); // t1
    controller->moveInQueue(3, 1);     // t0 t3 t1 t2
    ASSERT_EQ(resolver.waiting(), 2U);
    // Request 0 is the one for t1, outdated since t3 moved ahead of it. Its source is cancelled,
    // and the next answer, t3, is the one prepared.
    const auto stale = resolver.succeed(0);
    executor.runPending();
    EXPECT_TRUE(stale->cancelled);
    resolveNext();
    ASSERT_EQ(engine.prepared.size(), 1U);

    // Removing t3 requests t1, and repeat one then requests t0. Two requests wait, and answering
    // the first (t1) must have no effect.
    controller->removeFromQueue(controller->queue().items()[1].id);
    controller->setRepeat(RepeatMode::one);
    ASSERT_EQ(resolver.waiting(), 2U);
    const auto replaced = resolver.succeed(0);
    executor.runPending();
    EXPECT_TRUE(replaced->cancelled) << "only the newest preparation reaches the engine";
    resolveNext();
    ASSERT_EQ(engine.prepared.size(), 2U);
    EXPECT_EQ(resolver.waiting(), 0U);

    controller->handleEvent(engineEvent::Advanced{preparedToken()});
    EXPECT_EQ(currentTrackID(), "t0") << "repeat one prepared the current item";
}

// The failed request is the follow-up, not the current track. t0 can go on playing, so no message
// is shown and nothing is skipped.
TEST_F(PlaybackCommands, AFailedPreparationIsSilent) {
    startPlaying(tracks(2));
    failNext(std::make_exception_ptr(PlaybackError::noFile()));
    EXPECT_FALSE(controller->message());
    EXPECT_TRUE(engine.prepared.empty());
    EXPECT_TRUE(controller->isPlaying());
}

// Only one of the two tracks is passed, so a partial list is enough. The data shown changes, but
// the queue does not, hence the unchanged revision.
TEST_F(PlaybackCommands, RefreshTracksReplacesTracksWithoutARevision) {
    startPlaying(tracks(2));
    const auto revision = controller->revision();
    auto fresher = tracks(2);
    fresher[0].favorite = true;
    controller->refreshTracks({fresher[0]});
    EXPECT_TRUE(controller->currentTrack()->favorite);
    EXPECT_EQ(controller->revision(), revision);
}

// The modes go from off to all to one and back to off. Each command raises the revision even with
// an empty queue: three cycles and one toggle make 4.
TEST_F(PlaybackCommands, CyclesThroughRepeatModesAndTogglesShuffle) {
    controller->cycleRepeat();
    EXPECT_EQ(controller->queue().repeatMode(), RepeatMode::all);
    controller->cycleRepeat();
    EXPECT_EQ(controller->queue().repeatMode(), RepeatMode::one);
    controller->cycleRepeat();
    EXPECT_EQ(controller->queue().repeatMode(), RepeatMode::off);
    controller->toggleShuffle();
    EXPECT_TRUE(controller->queue().shuffle());
    EXPECT_EQ(controller->revision(), 4);
}

} // namespace
} // namespace lyrelle::test
