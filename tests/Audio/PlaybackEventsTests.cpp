/*
 * Feeds engine events, status polls and failed loads to a playback controller and checks how it
 * moves through its queue. Tokens are the thread through it all: every load or preparation has
 * one, and an event or polled status counts only if its token fits what the controller expects.
 * Tests mostly start a track, answer the resolver's requests, then pass an event to `handleEvent`
 * or set the engine's status and call `poll`. As the follow-up is requested early, a later load
 * often waits at index 1, behind an outdated preparation. The last test runs the real background
 * tasks instead.
 */
#include "Audio/PlaybackError.hpp"
#include "Support/Eventually.hpp"
#include "Support/PlaybackControllerFixture.hpp"

#include <functional>
#include <tuple>

namespace lyrelle::test {
namespace {

using PlaybackEvents = PlaybackControllerFixture;

// The exact message for `PlaybackError::noFile()`. The apostrophe is the typographic one, and a
// plain one would not compare equal.
const std::string noFileText = "Ce titre n’a pas de fichier lisible.";

// The current token accepts ready, finished and failed; a prepared token accepts only an advance.
// Any other pairing must leave no trace.
TEST_F(PlaybackEvents, EventsOfOtherTokensChangeNothing) {
    startPlaying(tracks(3));
    resolveNext();
    // Gathers everything an event could alter. `std::tuple` built this way holds copies, so
    // `before` does not follow the controller as it changes.
    const auto state = [&] {
        return std::tuple(controller->revision(), controller->queue().index(), controller->position(),
                          controller->isPlaying(), controller->duration(), controller->info(),
                          controller->message(), engine.loads.size(), engine.prepared.size(),
                          engine.cancelNextCalls, engine.stopCalls, resolver.waiting(), played.size());
    };
    const auto before = state();
    // Besides unknown tokens, the list holds valid tokens with the wrong event: an advance to what
    // already plays, and ready, finished or failed for the item that is only prepared.
    const EngineEvent events[] = {
        engineEvent::Ready{"other", info(12)},
        engineEvent::Finished{"other"},
        engineEvent::Failed{"other", "Le fichier audio est illisible.", false},
        engineEvent::Advanced{"unknown"},
        engineEvent::Advanced{currentToken()},
        engineEvent::Ready{preparedToken(), info(12)},
        engineEvent::Finished{preparedToken()},
        engineEvent::Failed{preparedToken(), "Le fichier audio est illisible.", false},
    };
    for (const auto& event : events) {
        controller->handleEvent(event);
        executor.runPending();
        EXPECT_EQ(state(), before) << event.index();
    }
}

// The duration is frames divided by rate, 144000 / 48000 = 3 s. If either is 0 the quotient is
// useless, and the track's own 200 s stays. The format itself is published in all three cases.
TEST_F(PlaybackEvents, ReadyTakesTheDurationOnlyFromAUsableFormat) {
    struct Case {
        double rate;
        std::int64_t frames;
        double expected;
    };
    for (const Case& c : {Case{0, 44100, 200}, Case{44100, 0, 200}, Case{48000, 48000 * 3, 3}}) {
        rebuild();
        controller->play(tracks(1), 0, false);
        resolveNext();
        const DecoderInfo format{c.rate, 2, 16, c.frames, "flac"};
        controller->handleEvent(engineEvent::Ready{currentToken(), format});
        EXPECT_EQ(controller->duration(), c.expected);
        EXPECT_EQ(controller->info(), format);
    }
}

// The engine has already switched tracks, so the controller follows without a new load. It closes
// the play record of t0 and takes over what was stored with the preparation.
TEST_F(PlaybackEvents, AdvancedMovesToThePreparedItem) {
    startPlaying(tracks(3));
    // Prepares t1 with another source kind than t0 had, so the checks below can tell them apart:
    // the record of t0 must say stream while the controller now says local.
    resolver.succeed(0, SourceKind::local, true);
    executor.runPending();
    engineAt(0);
    listen(60);
    const auto revision = controller->revision();
    const auto changes = trackChanges;
    auto next = tracks(3);

    controller->handleEvent(engineEvent::Advanced{preparedToken()});

    EXPECT_EQ(currentTrackID(), "t1");
    EXPECT_EQ(played, (std::vector<Played>{{"t0", 60'000, true, SourceKind::stream}}));
    EXPECT_EQ(controller->sourceKind(), SourceKind::local);
    EXPECT_TRUE(controller->isRendition());
    EXPECT_EQ(controller->position(), 0);
    // The format of t0 must not be shown for t1; it stays empty until the engine reports the new
    // one.
    EXPECT_FALSE(controller->info());
    EXPECT_EQ(controller->revision(), revision + 1);
    EXPECT_EQ(trackChanges, changes + 1);
    ASSERT_EQ(resolver.waiting(), 1U);
    EXPECT_EQ(resolver.requests[0].track.id, "t2");

    // t2 is requested but not answered, so the last prepared token is still that of t1, which is
    // now the current one.
    engine.currentStatus.token = preparedToken();
    engine.currentStatus.position = 1.5;
    engine.currentStatus.info = info(200);
    controller->poll();
    EXPECT_EQ(controller->position(), 1.5) << "the poll follows the new deck";
}

// The engine may have begun a crossfade before its preparation was replaced. Its advance then
// bears an older token, which must still be recognised because t1 is still what follows.
TEST_F(PlaybackEvents, AnAdvanceToAReplacedPreparationIsStillFollowed) {
    startPlaying(tracks(4));
    resolveNext();
    const std::string crossfading = preparedToken(); // the engine has started this one
    // The settings change and the longer queue each request t1 again. Answering all of them gives
    // it a newer token than the one the engine started.
    controller->apply(EngineSettings{.crossfade = 6});
    controller->addToQueue(tracks(5));
    while (resolver.waiting() > 0) {
        resolveNext();
    }
    ASSERT_NE(preparedToken(), crossfading);

    controller->handleEvent(engineEvent::Advanced{crossfading});
    EXPECT_EQ(currentTrackID(), "t1");

    // After the advance, the older token is the current one: polls and the finished event carrying
    // it count in full.
    engineAt(42, crossfading);
    controller->poll();
    EXPECT_EQ(controller->position(), 42);
    controller->handleEvent(engineEvent::Finished{crossfading});
    EXPECT_EQ(currentTrackID(), "t2") << "the end of the now active deck moves the queue on";
}

// The engine may already be starting the item that follows (an armed gapless start, a crossfade).
// Removing that item drops it even then, and an advance to it that was already on its way is not
// shown as the current track: the queue goes on to what follows now.
TEST_F(PlaybackEvents, RemovingTheItemTheEngineIsStartingDropsItAndNeverShowsIt) {
    startPlaying(tracks(4));
    resolveNext();
    const std::string starting = preparedToken(); // t1
    engineAt(0);
    listen(40);

    // Removing t3 does not alter what comes next, so the engine may keep what it is starting,
    // although t1 is prepared once more under a new token.
    controller->removeFromQueue(controller->queue().items()[3].id);
    EXPECT_EQ(engine.dropNextCalls, 0) << "t1 still follows";
    resolveNext();
    // Now the following item itself goes. `starting` is the token of t1's first preparation, and
    // the removal has to cover that one too.
    controller->removeFromQueue(controller->queue().items()[1].id);
    EXPECT_EQ(engine.dropNextCalls, 1);
    ASSERT_EQ(resolver.waiting(), 1U);
    EXPECT_EQ(resolver.requests[0].track.id, "t2");

    // The event crossed the removal. t0 is over in any case, so its 40 s are recorded, but the
    // queue moves to t2, which needs a load of its own.
    controller->handleEvent(engineEvent::Advanced{starting});
    EXPECT_EQ(currentTrackID(), "t2");
    EXPECT_EQ(played, (std::vector<Played>{{"t0", 40'000, true, SourceKind::stream}}));
    resolver.succeed(1); // t2's load; the follow-up asked for before it is stale
    executor.runPending();
    EXPECT_EQ(engine.loads.back().token, currentToken());
    EXPECT_NE(engine.loads.back().token, starting);
    // The engine may report the removed track for a moment longer; its token is not current, so
    // position 12 is ignored.
    engineAt(12, starting);
    controller->poll();
    EXPECT_EQ(controller->position(), 0) << "the dropped track's position is not shown";
}

// The first end finds nothing prepared and loads t1; the second comes on the last item with repeat
// off and ends the playback there, keeping index 1.
TEST_F(PlaybackEvents, FinishedStartsTheNextItemOrEndsThePlayback) {
    startPlaying(tracks(2));
    controller->handleEvent(engineEvent::Finished{currentToken()});
    EXPECT_EQ(currentTrackID(), "t1");
    EXPECT_TRUE(controller->isPlaying());
    resolver.succeed(1); // the load; the follow-up asked before it is stale
    executor.runPending();
    ready();
    // The position is 100 s but only 6 s are listened to. The record shows 6000 ms, so it counts
    // listening time, not how far the track got.
    engineAt(100);
    listen(6);
    const auto revision = controller->revision();

    controller->handleEvent(engineEvent::Finished{currentToken()});

    EXPECT_FALSE(controller->isPlaying());
    EXPECT_FALSE(controller->isBuffering());
    EXPECT_EQ(controller->position(), 0);
    EXPECT_EQ(controller->queue().index(), 1);
    EXPECT_EQ(controller->revision(), revision + 1);
    EXPECT_EQ(played, (std::vector<Played>{{"t1", 6000, true, SourceKind::stream}}));
    // With no load left, a poll must not even ask the engine for its status.
    engine.statusCalls = 0;
    controller->poll();
    EXPECT_EQ(engine.statusCalls, 0) << "nothing loaded";
}

// t0 is available but lies behind t1, and repeat is off. The end therefore stops on t1 without
// moving to t2 or t3, which could not be loaded.
TEST_F(PlaybackEvents, OfflineEndWithNothingAvailableStopsOnTheEndedTrack) {
    online = false;
    availableOffline = {"t0", "t1"};
    startPlaying(tracks(4), 1);
    controller->handleEvent(engineEvent::Finished{currentToken()});
    EXPECT_FALSE(controller->isPlaying());
    EXPECT_EQ(controller->position(), 0);
    EXPECT_EQ(controller->queue().index(), 1);
    EXPECT_EQ(resolver.waiting(), 0U);
}

// Every load fails: the queue skips while the count allows and another item can play.
TEST_F(PlaybackEvents, FailureStormsSkipThenStop) {
    // Forty tracks stop at the 26th failure, so 25 skips in a row are allowed. Three tracks with
    // repeat off simply run out after 3. With repeat all they wrap once and stop at the 4th. A
    // single track has no other item to skip to, so it is tried once in either repeat mode.
    struct Case {
        int count;
        RepeatMode mode;
        int attempts;
    };
    for (const Case& c :
         {Case{40, RepeatMode::off, 26}, Case{3, RepeatMode::off, 3}, Case{3, RepeatMode::all, 4},
          Case{1, RepeatMode::all, 1}, Case{1, RepeatMode::one, 1}}) {
        rebuild();
        controller->setRepeat(c.mode);
        controller->play(tracks(c.count), 0, false);
        int attempts = 0;
        // No track ever gets loaded, so no follow-up is requested and each waiting request is a
        // load.
        while (resolver.waiting() > 0) {
            ++attempts;
            failNext(std::make_exception_ptr(PlaybackError::noFile()));
        }
        EXPECT_EQ(attempts, c.attempts) << c.count << " " << text(c.mode);
        EXPECT_FALSE(controller->isPlaying());
        EXPECT_FALSE(controller->isBuffering());
        EXPECT_EQ(controller->message(), noFileText);
        // The engine is stopped once, when the controller gives up, not at every skip.
        EXPECT_EQ(engine.stopCalls, 1);
        EXPECT_TRUE(played.empty());
        // Attempts start at index 0 and move one item each: (26 - 1) % 40 = 25, and for three
        // tracks with repeat all (4 - 1) % 3 = 0.
        EXPECT_EQ(controller->queue().index(), (c.attempts - 1) % c.count);
    }
}

// The message explains why the track changed, so it must outlive the start of t1. Pausing and
// resuming by hand clears it.
TEST_F(PlaybackEvents, TheFailureTextStaysWhileTheSkippedToTrackPlays) {
    startPlaying(tracks(3));
    // Removes the request for the follow-up, so that `resolveNext()` below answers the load made
    // by the skip.
    resolver.requests.clear();
    controller->handleEvent(engineEvent::Failed{currentToken(), "Le fichier audio est illisible.", false});
    EXPECT_EQ(currentTrackID(), "t1");
    resolveNext();
    ready();
    EXPECT_EQ(controller->message(), "Le fichier audio est illisible.");
    EXPECT_TRUE(controller->isPlaying());

    controller->pause();
    controller->resume();
    EXPECT_FALSE(controller->message());
}

// Twenty failures lead to t20, which plays; nine more lead to t29, the last of the thirty. Without
// the reset they would add up to 29 and pass the 25 skips allowed.
TEST_F(PlaybackEvents, AReadyTrackResetsTheFailureCount) {
    controller->play(tracks(30), 0, false);
    for (int i = 0; i < 20; ++i) {
        failNext(std::make_exception_ptr(PlaybackError::noFile()));
    }
    resolveNext();
    ready();
    resolver.requests.clear();
    for (int i = 0; i < 9; ++i) {
        controller->handleEvent(engineEvent::Failed{currentToken(), "x", false});
        // Loaded but not reported ready, so the count is not reset between these nine failures.
        resolveNext();
    }
    EXPECT_TRUE(controller->isPlaying()) << "nine more failures stay below the limit";
}

// The event carries no rate; the controller reads it from the engine. A follow-up prepared for the
// old output is requested again, while with nothing loaded only the rate changes.
TEST_F(PlaybackEvents, OutputChangedUpdatesTheRateAndPreparesAgain) {
    engine.rate = 96000;
    controller->handleEvent(engineEvent::OutputChanged{});
    EXPECT_EQ(controller->outputSampleRate(), 96000);
    EXPECT_EQ(resolver.waiting(), 0U) << "nothing loaded, nothing to prepare";

    startPlaying(tracks(2));
    resolveNext();
    engine.rate = 44100;
    controller->handleEvent(engineEvent::OutputChanged{});
    EXPECT_EQ(controller->outputSampleRate(), 44100);
    ASSERT_EQ(resolver.waiting(), 1U);
    resolveNext();
    EXPECT_EQ(engine.prepared.size(), 2U);
}

TEST_F(PlaybackEvents, PollPublishesOnlyRealChanges) {
    startPlaying(tracks(1));
    // The engine has the right token but no format yet. Its position of 10 and duration of 0 are
    // held back, while buffering state, buffered fraction and output rate are taken over.
    engine.currentStatus = EngineStatus{.token = currentToken(),
                                        .position = 10,
                                        .duration = 0,
                                        .isBuffering = false,
                                        .info = std::nullopt,
                                        .bufferedFraction = 0.5,
                                        .outputSampleRate = 48000};
    controller->poll();
    EXPECT_EQ(controller->position(), 0) << "no info yet: the start position stays";
    EXPECT_EQ(controller->duration(), 200);
    EXPECT_FALSE(controller->isBuffering());
    EXPECT_EQ(controller->bufferedFraction(), 0.5);
    EXPECT_EQ(controller->outputSampleRate(), 48000);

    engine.currentStatus.info = info(180);
    engine.currentStatus.duration = 180;
    controller->poll();
    EXPECT_EQ(controller->position(), 10);
    EXPECT_EQ(controller->duration(), 180);

    // Moves of 0.04 s and 0.004 are too small to publish. The comparison is with the last
    // published value, not the last polled one: 10.06 is only 0.02 from the previous poll but 0.06
    // from the published 10, so it is announced.
    notifications.clear();
    engine.currentStatus.position = 10.04;
    engine.currentStatus.bufferedFraction = 0.504;
    controller->poll();
    EXPECT_TRUE(notifications.empty());
    EXPECT_EQ(controller->position(), 10);

    engine.currentStatus.position = 10.06;
    engine.currentStatus.bufferedFraction = 0.506;
    controller->poll();
    EXPECT_EQ(notifications, (std::map<PlaybackProperty, int>{{PlaybackProperty::position, 1},
                                                              {PlaybackProperty::bufferedFraction, 1}}));

    notifications.clear();
    engine.currentStatus.token = "left behind";
    engine.currentStatus.position = 99;
    controller->poll();
    EXPECT_TRUE(notifications.empty());
}

TEST_F(PlaybackEvents, StartedTasksCarryEventsAndPollsToTheExecutor) {
    // Runs the executor until `done` holds: the tasks post on their own, the poll every 200 ms.
    const auto runUntil = [&](const std::function<bool()>& done) {
        return eventually(
            [&] {
                executor.runPending();
                return done();
            },
            realTimeLimit);
    };
    controller->start();
    engine.rate = 88200;
    engine.stream.publish(engineEvent::OutputChanged{});
    EXPECT_TRUE(runUntil([&] { return controller->outputSampleRate() == 88200; }));

    controller->play(tracks(1), 0, false);
    resolveNext();
    engineAt(3);
    // Resets the count so that the wait below ends only on a poll made after the position was set.
    engine.statusCalls = 0;
    EXPECT_TRUE(runUntil([&] { return engine.statusCalls > 0; }));
    EXPECT_EQ(controller->position(), 3);
    // The tasks may have posted work just before the controller went away. Running the executor
    // once more checks that such leftovers do not touch the destroyed object.
    controller.reset();
    executor.runPending();
}

} // namespace
} // namespace lyrelle::test
