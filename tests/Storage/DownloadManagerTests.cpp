/*
 * Drives the download manager with scripted transfers, a held sleeper and a frozen clock, then
 * compares the downloads table, the event streams and the library folder with what is expected. A
 * test queues or inserts rows, makes the manager, starts it, and ends transfers by hand unless it
 * scripted their outcomes beforehand. Transfers run on threads of their own, so a test first waits
 * for a start, a row, an event or a sleep, and only then reads plain values. Several tests destroy
 * the manager before checking that nothing more happened, since its threads are gone by then.
 */
#include "DownloadManagerFixture.hpp"
#include "Server/APIError.hpp"
#include "Storage/DownloadFailure.hpp"
#include "Storage/StorageError.hpp"
#include "Support/ReadOnlyFolder.hpp"

#include <algorithm>
#include <future>
#include <thread>

namespace lyrelle {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::awaitEvent;
using test::drain;
using test::Ids;
using DownloadManagerTest = test::DownloadManagerFixture;

// Compared byte for byte with the row's error column and the failed event, so the typographic
// apostrophe and the final full stop count.
const std::string integrityText = "Le fichier reçu ne correspond pas à l’empreinte annoncée.";

// Transfers run on threads of their own: those started by one pump begin in any order.
Ids sortedFrom(const Ids& ids, std::size_t first) {
    // `first` skips the starts a test has already checked: from {t02, t01, t03, t01} with first =
    // 2 the result is {t01, t03}. It must not exceed the size of `ids`.
    Ids tail(ids.begin() + static_cast<std::ptrdiff_t>(first), ids.end());
    std::ranges::sort(tail);
    return tail;
}

std::int64_t countOf(const std::vector<DownloadEvent>& events, DownloadEvent::Kind kind) {
    return std::ranges::count_if(events, [&](const DownloadEvent& event) { return event.kind == kind; });
}

TEST(LiveProgressTest, FractionIsCappedAndZeroWithoutASize) {
    // Each progress is {received, total, bytes per second}. 50 of 200 gives 0.25, 300 of 200 is
    // capped at 1.0, and a total of 0 or -1 gives 0.0 instead of a division. The expected
    // fractions are exact in a double, so plain equality will do.
    const struct {
        LiveProgress progress;
        double fraction;
    } rows[] = {{{50, 200, 0}, 0.25}, {{300, 200, 0}, 1.0}, {{50, 0, 0}, 0.0}, {{50, -1, 0}, 0.0}};
    for (const auto& row : rows) {
        EXPECT_EQ(row.progress.fraction(), row.fraction)
            << row.progress.received << "/" << row.progress.total;
    }
}

TEST_F(DownloadManagerTest, StartsUpToTheLimitInQueueOrderAndTheNextWhenOneEnds) {
    queue(10);
    make(3);
    manager->start();
    // Three places for ten rows: which three start is fixed by the queue, but not which of their
    // threads reports first, hence the sorting.
    EXPECT_EQ(sortedFrom(transfers.awaitStarts(3), 0), (Ids{"t01", "t02", "t03"}));
    EXPECT_EQ(manager->activeCount(), 3);
    EXPECT_EQ(test::tableRows(store, "SELECT track_id FROM downloads WHERE state = 'downloading' ORDER BY 1"),
              (Ids{"t01", "t02", "t03"}));

    // One end frees one place, so exactly one transfer follows and back() is certain to be it. The
    // active count returns to 3: one less for t02, one more for t04.
    transfers.end("t02");
    EXPECT_EQ(transfers.awaitStarts(4).back(), "t04");
    EXPECT_EQ(awaitRow("t02", "done||0"), "done||0");
    EXPECT_EQ(manager->activeCount(), 3);
}

TEST_F(DownloadManagerTest, TheLimitIsClampedAndALowerOneCancelsNothing) {
    queue(10);
    // A limit of 0 is raised to 1, or nothing would ever start; further down, 20 is lowered to 8.
    make(0);
    manager->start();
    EXPECT_EQ(transfers.awaitStarts(1), Ids{"t01"});
    EXPECT_EQ(manager->activeCount(), 1);

    // The new limit takes effect at once, without a pump from the test: seven more transfers join
    // t01, and t09 and t10 stay queued.
    manager->setMaxConcurrent(20);
    EXPECT_EQ(transfers.awaitStarts(8).size(), 8u);
    EXPECT_EQ(manager->activeCount(), 8);

    // Lowering the limit only stops new starts. All eight go on, and as six of them end the count
    // falls from 8 to 2 without ever dropping below the limit, so none of these ends lets t09 in.
    manager->setMaxConcurrent(2);
    EXPECT_EQ(manager->activeCount(), 8);
    for (const std::string id : {"t01", "t02", "t03", "t04", "t05", "t06"}) {
        transfers.end(id);
    }
    EXPECT_TRUE(test::eventually([&] { return manager->activeCount() == 2; }, 10s));
    // With t07 and t08 still running, the limit of 2 is exactly reached: an explicit pump must
    // start nothing either.
    manager->pump();
    EXPECT_EQ(transfers.starts().size(), 8u);
    EXPECT_EQ(transfers.cancelledCount(), 0);

    // Now the count falls to 1, below the limit, and the queue moves on by one row.
    transfers.end("t07");
    EXPECT_EQ(transfers.awaitStarts(9).back(), "t09");
    // Destroying the manager stops t08 and t09. The places they leave must not let t10 start on
    // the way out.
    manager.reset();
    EXPECT_EQ(transfers.starts().size(), 9u);
}

TEST_F(DownloadManagerTest, ARowQueuedAgainWhileItsTransferRunsIsNotStartedTwice) {
    queue(1);
    make(2);
    manager->start();
    transfers.awaitStarts(1);

    // A start puts rows left as downloading back in the queue, as after a crash, so the row of the
    // running t01 reads queued again. The limit of 2 leaves a place free: only the manager's
    // knowledge that t01 still runs prevents a second transfer.
    manager->start();
    EXPECT_EQ(row("t01"), "queued||0");
    EXPECT_EQ(manager->activeCount(), 1);

    transfers.end("t01");
    EXPECT_EQ(awaitRow("t01", "done||0"), "done||0");
    manager.reset();
    EXPECT_EQ(transfers.starts(), Ids{"t01"});
}

TEST_F(DownloadManagerTest, PauseStopsARunningTransferPausesAQueuedRowAndLeavesTheRest) {
    queue(4);
    // One row in each situation: t01 will run with two attempts spent, t02 has failed, t03 is done
    // and t04 stays queued behind the limit of 1.
    test::execute(store,
                  "UPDATE downloads SET attempts = 2 WHERE track_id = 't01';"
                  "UPDATE downloads SET state = 'failed', error = 'x', attempts = 3 WHERE track_id = 't02';"
                  "UPDATE downloads SET state = 'done' WHERE track_id = 't03'");
    make(1);
    manager->start();
    EXPECT_EQ(transfers.awaitStarts(1), Ids{"t01"});

    // t04 is paused before t01 because stopping t01 frees the only place, and a t04 still queued
    // would take it.
    manager->pause("t04");
    manager->pause("t01");
    manager->pause("t02");
    manager->pause("t03");
    // The running transfer's row changes only once its thread has stopped, so it is awaited; the
    // other three can be read at once. The two attempts survive, as a pause is not a failure.
    EXPECT_EQ(awaitRow("t01", "paused||2"), "paused||2");
    EXPECT_EQ(row("t02"), "failed|x|3");
    EXPECT_EQ(row("t03"), "done||0");
    EXPECT_EQ(row("t04"), "paused||0");
    manager.reset();
    EXPECT_EQ(transfers.starts(), Ids{"t01"});
}

TEST_F(DownloadManagerTest, PauseAllRequeuesRunningTransfersAndResumeAllRestartsThem) {
    queue(3);
    // Paused by the user long after the others were queued: resumeAll takes it too.
    test::execute(store, "INSERT INTO downloads (track_id, state, queued_at) VALUES ('t04', 'paused', 9e9)");
    make(2);
    manager->start();
    transfers.awaitStarts(2);

    // Running rows go back to queued, not to paused: the halt belongs to the manager, while the
    // paused state stays for single rows.
    manager->pauseAll();
    EXPECT_TRUE(manager->isPausedAll());
    EXPECT_EQ(awaitRow("t01", "queued||0"), "queued||0");
    EXPECT_EQ(awaitRow("t02", "queued||0"), "queued||0");
    // Both places are free and three rows are queued, so only the halt keeps this pump from
    // starting something.
    manager->pump();
    EXPECT_EQ(manager->activeCount(), 0);
    EXPECT_EQ(transfers.starts().size(), 2u);

    manager->resumeAll();
    EXPECT_FALSE(manager->isPausedAll());
    // The first two starts came before the halt and are skipped. t01 and t02 run again ahead of
    // t03, so the interruption did not cost them their place in the queue.
    EXPECT_EQ(sortedFrom(transfers.awaitStarts(4), 2), (Ids{"t01", "t02"}));
    EXPECT_EQ(row("t04"), "queued||0");
}

TEST_F(DownloadManagerTest, EachFailureKindWalksItsBackOffsToItsGiveUpPoint) {
    // Back-offs double from 4 s up to 60 s: 4, 8, 16, 32, then 60 where doubling would give 64.
    // `backoffs` lists the waits before giving up, so an empty list means that the first failure
    // is final.
    const struct {
        std::string trackID;
        std::exception_ptr error;
        std::string text;
        std::vector<int> backoffs;
        bool givesUp;
    } walks[] = {
        {"t01", std::make_exception_ptr(DownloadFailure::integrity()), integrityText, {4, 8}, true},
        {"t02",
         std::make_exception_ptr(DownloadFailure::http(500)),
         "Le serveur a répondu 500.",
         {4, 8, 16},
         true},
        {"t03",
         std::make_exception_ptr(DownloadFailure::noAsset()),
         "Le serveur n’a pas de fichier pour ce titre.",
         {},
         true},
        {"t04",
         std::make_exception_ptr(StorageError::insufficientSpace(10'000'000, 50'000'000)),
         "Espace disque insuffisant.",
         {},
         true},
        // Last: its back-offs never end, the final one is still pending when the test ends.
        {"t05",
         std::make_exception_ptr(DownloadFailure::assetChanged()),
         "Le fichier a changé sur le serveur.",
         {4, 8, 16, 32, 60, 60},
         false},
    };
    make(1);
    manager->start();
    auto events = manager->events();
    for (const auto& walk : walks) {
        SCOPED_TRACE(walk.trackID);
        // A walk that gives up fails once more than it waits: integrity waits 4 s and 8 s, then
        // fails a third time for good, so 2 + 1 = 3. t05 does not give up, so its six waits take
        // six failures.
        const std::size_t failures = walk.backoffs.size() + (walk.givesUp ? 1 : 0);
        // Scripted before the row is queued: a transfer that finds no script would wait for the
        // test to end it, and the walk would stall.
        transfers.script(walk.trackID, std::vector(failures, walk.error));
        manager->enqueue(Ids{walk.trackID});
        for (std::size_t i = 0; i < walk.backoffs.size(); ++i) {
            // The sleeper holds the manager inside the back-off, so the row can be read as paused,
            // with its text and the attempts so far, before the retry changes it.
            EXPECT_EQ(sleeper.awaitSleep(), std::chrono::seconds(walk.backoffs[i]));
            const std::string paused = "paused|" + walk.text + "|" + std::to_string(i + 1);
            EXPECT_EQ(awaitRow(walk.trackID, paused), paused);
            // The sixth wait of t05 is left unreleased: a release would start a seventh transfer,
            // for which no outcome is scripted.
            if (walk.givesUp || i + 1 < walk.backoffs.size()) {
                sleeper.release();
            }
        }
        if (walk.givesUp) {
            const std::string failed = "failed|" + walk.text + "|" + std::to_string(failures);
            EXPECT_EQ(awaitRow(walk.trackID, failed), failed);
            EXPECT_EQ(awaitEvent(events, DownloadEvent::Kind::failed).back(),
                      DownloadEvent::failed(walk.trackID, walk.text));
        }
    }
    // Each failed event was read within its walk, so any left now would be a duplicate or would
    // come from t05. Neither a failure followed by a back-off nor the end of the manager during
    // one announces a failed download.
    manager.reset();
    EXPECT_EQ(countOf(drain(events), DownloadEvent::Kind::failed), 0);
}

TEST_F(DownloadManagerTest, ARetriedRowKeepsItsAttemptsSoItsNextIntegrityFailureGivesUp) {
    // The row has already spent three attempts, the number at which an integrity failure gives up.
    test::execute(store, "INSERT INTO downloads (track_id, state, error, attempts, queued_at) VALUES ('t01', "
                         "'failed', 'x', 3, 1)");
    transfers.script("t01", {std::make_exception_ptr(DownloadFailure::integrity())});
    make(1);
    manager->start();
    // A plain start leaves failed rows alone; only retryFailed queues them again.
    EXPECT_EQ(transfers.starts(), Ids{});

    manager->retryFailed();
    // 3 + 1 = 4 is past the give-up point, so the row fails at once. Had the retry reset the
    // count, it would read paused with one attempt, and a 4 s back-off would have begun.
    EXPECT_EQ(awaitRow("t01", "failed|" + integrityText + "|4"), "failed|" + integrityText + "|4");
    manager.reset();
    EXPECT_EQ(sleeper.sleepCount(), 0);
}

TEST_F(DownloadManagerTest, AUserPauseDuringABackOffIsNotUndone) {
    queue(1);
    transfers.script("t01", {std::make_exception_ptr(DownloadFailure::http(500))});
    make(1);
    manager->start();
    // Once the sleeper reports the wait, the failure has been recorded and the row is paused by
    // the manager itself, with the text of the HTTP error.
    EXPECT_EQ(sleeper.awaitSleep(), 4s);
    // The downloads page pauses a row by writing it paused without a text.
    store.setDownloadState("t01", DownloadState::paused, std::nullopt, false);
    // The back-off now ends and would normally queue the row again. Both pauses give the same
    // state and the same attempt count, so in what row() reads only the missing text tells the
    // user's pause from the manager's own.
    sleeper.release();
    manager.reset();
    EXPECT_EQ(row("t01"), "paused||1");
    EXPECT_EQ(transfers.starts(), Ids{"t01"});
}

TEST_F(DownloadManagerTest, AnEndedSessionBlocksEveryStartUntilClearedOrResumedAll) {
    queue(3);
    make(2);
    manager->start();
    EXPECT_EQ(sortedFrom(transfers.awaitStarts(2), 0), (Ids{"t01", "t02"}));

    // A refused session is not the track's fault: the row returns to the queue without a text and
    // without a spent attempt.
    transfers.end("t01", std::make_exception_ptr(APIError::unauthenticated()));
    EXPECT_EQ(awaitRow("t01", "queued||0"), "queued||0");
    // Once t02 is done both places are free while t01 and t03 are queued, so nothing but the block
    // can hold them back.
    transfers.end("t02");
    EXPECT_EQ(awaitRow("t02", "done||0"), "done||0");
    // Coming back online normally makes the manager pump. Neither that nor the explicit pump may
    // lift the block.
    connectivity.setForcedOffline(true);
    connectivity.setForcedOffline(false);
    manager->pump();
    EXPECT_EQ(transfers.starts().size(), 2u);

    manager->clearAuthBlock();
    EXPECT_EQ(sortedFrom(transfers.awaitStarts(4), 2), (Ids{"t01", "t03"}));

    // The block is raised a second time to show that resumeAll lifts it too. t03 is then the only
    // row left, so the fifth start must be its own.
    transfers.end("t03", std::make_exception_ptr(APIError::unauthenticated()));
    EXPECT_EQ(awaitRow("t03", "queued||0"), "queued||0");
    transfers.end("t01");
    EXPECT_EQ(awaitRow("t01", "done||0"), "done||0");
    manager->pump();
    EXPECT_EQ(transfers.starts().size(), 4u);
    manager->resumeAll();
    EXPECT_EQ(transfers.awaitStarts(5).back(), "t03");
}

TEST_F(DownloadManagerTest, ConnectivityErrorsSpendNoAttemptAndOurOwnAbortIsNoneOfThem) {
    const struct {
        std::string trackID;
        std::exception_ptr error;
        bool marksUnreachable;
    } cases[] = {
        {"t01", std::make_exception_ptr(APIError::offline()), true},
        {"t02", std::make_exception_ptr(TransportError(NetErrorCode::cannotConnectToHost, 7)), true},
        // libcurl's abort of a request we cancelled, without a stop of the transfer itself.
        {"t03", std::make_exception_ptr(CancelledError()), false},
    };
    // With a single place, each case has to end in success before the next track can start. Each
    // track starts twice, so `started` runs from 1 to 6.
    make(1);
    manager->start();
    std::size_t started = 0;
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.trackID);
        manager->enqueue(Ids{entry.trackID});
        EXPECT_EQ(transfers.awaitStarts(++started).back(), entry.trackID);
        transfers.end(entry.trackID, entry.error);
        // Only these two errors take the manager offline, and the row then rests in the queue
        // where it can be read. After the CancelledError the row starts again at once, so its
        // queued state may be too brief to observe.
        if (entry.marksUnreachable) {
            EXPECT_EQ(awaitRow(entry.trackID, "queued||0"), "queued||0");
            EXPECT_FALSE(connectivity.isOnline());
            manager->pump();
            EXPECT_EQ(transfers.starts().size(), started);
            // The connectivity watcher pumps on the next online value.
            connectivity.noteSuccess();
        }
        EXPECT_EQ(transfers.awaitStarts(++started).back(), entry.trackID);
        EXPECT_TRUE(connectivity.isOnline());
        // The second run still shows 0 attempts, for all three errors.
        EXPECT_EQ(row(entry.trackID), "downloading||0");
        transfers.end(entry.trackID);
        EXPECT_EQ(awaitRow(entry.trackID, "done||0"), "done||0");
    }
}

TEST_F(DownloadManagerTest, RemovingARunningTransferDeletesRowPartialsAndFileWithoutALateWrite) {
    queue(1);
    const std::string relativePath = "Ann/Blue (2001)/01 Sea.flac";
    // The trigger logs every later change of state, even one the row's deletion would hide. The
    // row is already queued when the trigger is made, so the log begins with the start of the
    // transfer.
    test::execute(store,
                  // "older": the asset a transfer of an earlier file recorded.
                  "UPDATE downloads SET rel_path = '" + relativePath +
                      "', asset_id = 'older';"
                      "CREATE TABLE writes (line TEXT);"
                      "CREATE TRIGGER logWrites AFTER UPDATE OF state ON downloads BEGIN INSERT INTO writes "
                      "VALUES (NEW.track_id || ':' || NEW.state); END");
    writeFile(root / relativePath, "old copy");
    const fs::path partials = storage.partialDirectory();
    writeFile(partials / "t01.asset-t01.part", "half");
    writeFile(partials / "t01.older.part", "other asset");
    writeFile(partials / "t01.oldest.part", "an asset neither the row nor the track names");
    // Near misses that must survive: t010 shares only the leading characters of t01, and in
    // t01.x.asset-t01 the track is t01.x, so neither a bare prefix nor the prefix with its dot is
    // enough to tell whose partial it is.
    for (const char* name : {"t02.asset-t02.part", "t01.x.asset-t01.part", "t010.asset-t01.part"}) {
        writeFile(partials / name, "another track");
    }
    make(1);
    auto events = manager->events();
    manager->start();
    transfers.awaitStarts(1);
    transfers.report("t01", LiveProgress{4, 100, 2.0});
    EXPECT_EQ(manager->liveProgress().count("t01"), 1u);

    manager->remove("t01");
    EXPECT_EQ(row("t01"), "");
    // The folders the deletion leaves empty go too, up to the one directly under the library root.
    EXPECT_FALSE(fs::exists(root / "Ann"));
    EXPECT_EQ(names(partials), (Ids{"t01.x.asset-t01.part", "t010.asset-t01.part", "t02.asset-t02.part"}));
    EXPECT_TRUE(manager->liveProgress().empty());
    // A stopped transfer usually writes its row back as queued. Here the log ends with
    // downloading, so no such write came before or after the deletion.
    EXPECT_EQ(test::tableRows(store, "SELECT line FROM writes"), Ids{"t01:downloading"});
    // The test reported progress once, so at least one of these events comes from the manager's
    // own changes.
    EXPECT_GE(countOf(drain(events), DownloadEvent::Kind::progress), 2);
}

// The file goes first and the row once the file is gone, deleted or missing already. A file that
// cannot be deleted (its album folder read-only) keeps its row, done, with the reason: never a file
// left on disk that no row remembers, which the next download of the track would file a second copy
// beside. t04 waits for the new file of its track beside the old one, which stays as well.
TEST_F(DownloadManagerTest, RemovingADoneDownloadDeletesItsFileBeforeItsRow) {
    queue(4);
    for (const std::string id : {"t01", "t02", "t03"}) {
        store.completeDownload(id, id + "/Blue/" + id + ".flac", "asset-" + id, std::nullopt, 100);
    }
    // Unlike the other three, t04 stays queued: it has a recorded path but no finished download.
    store.recordDownloadPath("t04", "t01/Blue/t04.flac");
    writeFile(root / "t01/Blue/t01.flac", "read-only");
    writeFile(root / "t01/Blue/t04.flac", "an older file of t04");
    writeFile(root / "t02/Blue/t02.flac", "deletable");
    // Locked only after the files are written, since nothing can be created in or deleted from the
    // folder afterwards.
    const test::ReadOnlyFolder locked(root / "t01/Blue");
    ASSERT_TRUE(locked.isReadOnly()) << locked.failure();
    // The manager is never started, so no transfer of t04 can interfere with the removal.
    make(1);

    manager->removeMany(Ids{"t01", "t02", "t03", "t04"});

    // The state tells what is left: t01 is still a finished download and stays done, while t04
    // never finished and becomes failed. Both carry the reason, and no attempt is counted.
    EXPECT_EQ(row("t01"), "done|Le disque est en lecture seule.|0");
    EXPECT_EQ(row("t04"), "failed|Le disque est en lecture seule.|0");
    EXPECT_EQ(names(root / "t01/Blue"), (Ids{"t01.flac", "t04.flac"}));
    EXPECT_EQ(row("t02"), "");
    EXPECT_FALSE(fs::exists(root / "t02"));
    EXPECT_EQ(row("t03"), "") << "its file was missing already";
}

TEST_F(DownloadManagerTest, IdleComesOnceWithTheSuccessesAndNeverAfterFailuresOnly) {
    queue(3);
    make(2);
    auto events = manager->events();
    manager->start();
    // Each end waits until its transfer is running, so the call for t03 holds until one of the
    // first two has freed a place.
    transfers.end("t01");
    transfers.end("t02");
    transfers.end("t03");
    EXPECT_EQ(awaitEvent(events, DownloadEvent::Kind::idle).back(), DownloadEvent::idle(3));

    // This failure is final at the first attempt. The queue is empty again afterwards, but without
    // a success since the last idle event there is nothing to announce.
    transfers.script("t04", {std::make_exception_ptr(DownloadFailure::notFound())});
    manager->enqueue(Ids{"t04"});
    EXPECT_EQ(awaitEvent(events, DownloadEvent::Kind::failed).back(),
              DownloadEvent::failed("t04", "Ce titre n’est plus disponible sur le serveur."));
    // A pump that finds nothing to do must not announce idle either. The stream is drained after
    // the manager has gone, so a late event would still be seen.
    manager->pump();
    manager.reset();
    EXPECT_EQ(countOf(drain(events), DownloadEvent::Kind::idle), 0);
}

// Removing t01's transfer frees its place: the queue goes on with t04, never with t02 or t03, which
// are about to go.
TEST_F(DownloadManagerTest, RemovingManyStartsNoneOfTheOthersMeanwhile) {
    queue(4);
    make(1);
    manager->start();
    EXPECT_EQ(transfers.awaitStarts(1), Ids{"t01"});

    manager->removeMany(Ids{"t01", "t02", "t03"});
    EXPECT_EQ(transfers.awaitStarts(2).back(), "t04");
    EXPECT_EQ(test::tableRows(store, "SELECT track_id FROM downloads"), Ids{"t04"});
    manager.reset();
    EXPECT_EQ(transfers.starts(), (Ids{"t01", "t04"}));
}

// A list drawn while t01 was running: t01 has finished since, and keeps its file; what is still
// running or waiting goes, and no other row of the list starts meanwhile.
TEST_F(DownloadManagerTest, RemovingTheUnfinishedKeepsWhatIsDoneByThen) {
    queue(4);
    // A failed row counts as unfinished, so t04 has to go together with the running t02 and the
    // queued t03.
    test::execute(store, "UPDATE downloads SET state = 'failed' WHERE track_id = 't04'");
    make(1);
    manager->start();
    EXPECT_EQ(transfers.awaitStarts(1), Ids{"t01"});
    // Placed where the scripted transfer records its file, so that the check at the end can tell a
    // kept file from one that was never there.
    writeFile(root / "Fini/t01.flac", "here");
    transfers.end("t01");
    EXPECT_EQ(transfers.awaitStarts(2).back(), "t02");
    ASSERT_EQ(awaitRow("t01", "done||0"), "done||0");

    manager->removeUnfinished(Ids{"t01", "t02", "t03", "t04"});
    EXPECT_EQ(test::tableRows(store, "SELECT track_id || '|' || state FROM downloads"), Ids{"t01|done"});
    EXPECT_TRUE(fs::exists(root / "Fini/t01.flac"));
    // Stopping t02 freed the only place, yet t03 did not start before its own removal.
    EXPECT_EQ(transfers.starts(), (Ids{"t01", "t02"}));
}

TEST_F(DownloadManagerTest, ASlowSubscriberFindsTheNewest64Events) {
    make(1);
    auto slow = manager->events();
    auto fast = manager->events();
    Ids absent;
    // These tracks have no row, but removing them still raises events, enough to overflow the 64 a
    // subscriber keeps.
    for (int number = 0; number < 70; ++number) {
        absent.push_back("gone-" + std::to_string(number));
    }
    manager->removeMany(absent);
    queue(1);
    manager->pump();
    transfers.end("t01");
    // The second subscriber only signals that the run is over; the first stays unread until then,
    // so its backlog has overflowed.
    awaitEvent(fast, DownloadEvent::Kind::idle);

    const auto kept = drain(slow);
    ASSERT_EQ(kept.size(), 64u);
    // The oldest events were dropped and the newest kept in order. The size check above must stop
    // the test on failure, as end() - 3 needs at least three events.
    EXPECT_EQ(
        std::vector(kept.end() - 3, kept.end()),
        (std::vector{DownloadEvent::finished("t01"), DownloadEvent::progress(), DownloadEvent::idle(1)}));
}

TEST_F(DownloadManagerTest, StartAfterACrashRequeuesInterruptedRowsAndDoneRowsWhoseFileIsGone) {
    test::execute(store, "INSERT INTO downloads (track_id, state, attempts, rel_path, queued_at) VALUES "
                         "('t01', 'downloading', 1, NULL, 1), ('t02', 'done', 0, 'Ann/Blue/02.flac', 2), "
                         "('t03', 'done', 0, 'Ann/Blue/03.flac', 3), ('t04', 'paused', 2, NULL, 4)");
    writeFile(root / "Ann/Blue/02.flac", "here");
    // Offline, nothing can start, so the rows stay as start() left them.
    connectivity.setForcedOffline(true);
    make(3);
    manager->start();
    const auto rowsWithPaths = [&] {
        return test::tableRows(store, "SELECT track_id || '|' || state || '|' || attempts || '|' || "
                                      "coalesce(rel_path, '') FROM downloads ORDER BY track_id");
    };
    // The interrupted t01 keeps its attempt, t02 keeps its state because its file exists, t03 is
    // queued again with its old path, and the paused t04 is untouched.
    EXPECT_EQ(rowsWithPaths(), (Ids{"t01|queued|1|", "t02|done|0|Ann/Blue/02.flac",
                                    "t03|queued|0|Ann/Blue/03.flac", "t04|paused|2|"}));

    // A library folder without its marker (its disk unplugged) says nothing about its files.
    test::execute(store, "UPDATE downloads SET state = 'done' WHERE track_id = 't03'");
    fs::remove(marker());
    // t03 is done again and its file is still missing, as before, but without the marker the row
    // must not be queued.
    manager->reconcileFiles();
    EXPECT_EQ(row("t03"), "done||0");
    EXPECT_EQ(transfers.starts(), Ids{});
}

TEST_F(DownloadManagerTest, StopRequeuesRunningRowsAndCutsBackOffsShortWithAttemptsKept) {
    queue(3);
    // Two attempts already spent on the rows that will be running show that a stop neither adds to
    // the count nor resets it.
    test::execute(store, "UPDATE downloads SET attempts = 2 WHERE track_id IN ('t01', 't02')");
    transfers.script("t03", {std::make_exception_ptr(DownloadFailure::http(500))});
    make(3);
    manager->start();
    // Every transfer has begun before the stop, so each row's requeue comes from a running one.
    EXPECT_EQ(sortedFrom(transfers.awaitStarts(3), 0), (Ids{"t01", "t02", "t03"}));
    EXPECT_EQ(sleeper.awaitSleep(), 4s);
    EXPECT_EQ(awaitRow("t03", "paused|Le serveur a répondu 500.|1"), "paused|Le serveur a répondu 500.|1");
    transfers.report("t01", LiveProgress{1, 100, 1.0});

    manager->stop();
    // The count and the live progress are cleared by the time stop() returns; the rows follow once
    // the threads have ended, hence the waits below.
    EXPECT_EQ(manager->activeCount(), 0);
    EXPECT_TRUE(manager->liveProgress().empty());
    EXPECT_EQ(awaitRow("t01", "queued||2"), "queued||2");
    EXPECT_EQ(awaitRow("t02", "queued||2"), "queued||2");
    // The back-off was cut short without a release from the test: the text is gone, and the one
    // failure still counts.
    EXPECT_EQ(awaitRow("t03", "queued||1"), "queued||1");
    // All three rows are queued and all places are free, but a stopped manager ignores a pump
    // until it is started again.
    manager->pump();
    EXPECT_EQ(transfers.starts().size(), 3u);

    manager->start();
    EXPECT_EQ(sortedFrom(transfers.awaitStarts(6), 3), (Ids{"t01", "t02", "t03"}));
}

TEST_F(DownloadManagerTest, AwaitingTheTransfersEndsOnlyOnceTheStoppedOnesWroteTheirRows) {
    queue(2);
    make(2);
    manager->start();
    transfers.awaitStarts(2);
    // The test holds the store, so the stopped transfers cannot put their rows back yet.
    std::promise<void> holding;
    std::promise<void> release;
    // The thread is declared after both promises, so it is joined before they are destroyed.
    std::jthread holder([&] {
        store.transaction([&](SQLiteConnection&) {
            holding.set_value();
            release.get_future().wait();
        });
    });
    // Without this wait the stop could come before the transaction, and the transfers would write
    // their rows unhindered.
    holding.get_future().wait();

    // This has to return while the store is held: the release comes later in this same thread, so
    // a stop that waited for the store would never end.
    manager->stop();
    EXPECT_FALSE(manager->awaitTransfers(50ms));
    release.set_value();
    EXPECT_TRUE(manager->awaitTransfers(10s));
    // Read without waiting for the state, since a true from awaitTransfers means that the rows are
    // already written.
    EXPECT_EQ(row("t01"), "queued||0");
    EXPECT_EQ(row("t02"), "queued||0");
}

TEST_F(DownloadManagerTest, LiveProgressIsKeptAndAnnouncedAtMostEvery200Milliseconds) {
    queue(2);
    make(2);
    manager->start();
    transfers.awaitStarts(2);
    auto events = manager->events();

    transfers.report("t01", LiveProgress{10, 100, 1000});
    transfers.report("t02", LiveProgress{5, 50, 500});
    // The clock stands still between the two reports, so the second falls within 200 ms of the
    // first and is stored without an event.
    EXPECT_EQ(countOf(drain(events), DownloadEvent::Kind::progress), 1);
    EXPECT_EQ(manager->liveProgress(),
              (std::map<std::string, LiveProgress>{{"t01", {10, 100, 1000}}, {"t02", {5, 50, 500}}}));
    EXPECT_EQ(manager->totalBytesPerSecond(), 1500);

    // 150 ms after the last announcement is too soon; 100 ms more makes 250 ms, and the next
    // report is announced.
    clock.advance(150ms);
    transfers.report("t01", LiveProgress{20, 100, 800});
    EXPECT_EQ(countOf(drain(events), DownloadEvent::Kind::progress), 0);
    clock.advance(100ms);
    transfers.report("t02", LiveProgress{10, 50, 0});
    EXPECT_EQ(countOf(drain(events), DownloadEvent::Kind::progress), 1);

    transfers.end("t01");
    EXPECT_EQ(awaitEvent(events, DownloadEvent::Kind::finished).back(), DownloadEvent::finished("t01"));
    // By the time the finished event arrives the entry of t01 is gone, and t02 shows its latest
    // report.
    EXPECT_EQ(manager->liveProgress(), (std::map<std::string, LiveProgress>{{"t02", {10, 50, 0}}}));
}

} // namespace
} // namespace lyrelle
