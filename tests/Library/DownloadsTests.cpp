/*
 * Exercises the download queue, pins and library statistics of LibraryStore against an SQLite file
 * in a temporary directory. A typical test writes rows with raw SQL, takes a subscription from
 * changes(), calls the store, and then compares the outcome through the store's own readers or as
 * rows joined with '|'. The subscription has to exist before the call under test, because
 * tryNext() is how a test learns whether that call announced a change, and an earlier announcement
 * must be drained before silence can be checked. Timestamps are predictable where the fixture's
 * frozen clock is used. Abort triggers stand in for failing writes, and the faster missing-pins
 * lookup is compared with a plain reference query.
 */
#include "Base/Clock.hpp"
#include "Library/LibraryStore.hpp"
#include "Support/CatalogueBuilder.hpp"
#include "Support/TableRows.hpp"
#include "Support/TempDir.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <tuple>

namespace lyrelle {
namespace {

using test::Rows;
using Ids = std::vector<std::string>;

// Keeps the order of the items, so comparing its result with a list of ids checks the sorting of a
// query as well as its content.
Ids trackIDsOf(const std::vector<DownloadItem>& items) {
    Ids ids;
    for (const auto& item : items) {
        ids.push_back(item.trackID);
    }
    return ids;
}

using test::sorted;

// The query as first written, correlated on the pinned playlists' entries: the reference that
// missingPinnedTrackIDs must match.
Ids literalMissingPinned(LibraryStore& store) {
    // A track drops out as soon as it has a downloads row, whatever the state, or is removed on
    // the server. The library pin is matched on its kind alone, so its id plays no part, while
    // album and playlist pins must match by id. DISTINCT keeps the ids unique.
    return test::tableRows(
        store,
        "SELECT DISTINCT t.id FROM tracks t WHERE t.removed_remote = 0 AND NOT EXISTS (SELECT 1 FROM "
        "downloads d WHERE d.track_id = t.id) AND (\n"
        "  EXISTS (SELECT 1 FROM pins WHERE kind = 'library')\n"
        "  OR EXISTS (SELECT 1 FROM pins WHERE kind = 'album' AND id = t.album_id)\n"
        "  OR EXISTS (SELECT 1 FROM pins p JOIN playlist_entries e ON e.playlist_id = p.id WHERE p.kind = "
        "'playlist' AND e.track_id = t.id))");
}

// The small catalogue (downloads: t05 and t08 done, t08 removed on the server; t07 paused; t04 in
// a state the store does not know) and a clock frozen at 5000.
class DownloadsTest : public ::testing::Test {
protected:
    void SetUp() override { test::buildSmallCatalogue(store); }

    // The order of these members matters: the store is built last and destroyed first, so its
    // directory and clock outlive it. The store reads this very clock object, which is why
    // advancing it in a test shows up in the times the store writes.
    test::TempDir dir;
    FakeClock clock{Timestamp{5000}};
    LibraryStore store{dir / "library.sqlite", clock};
};

// NULL joined to text with || gives NULL in SQL, which would blank the whole row, hence the
// coalesce around error. Four decimals are needed to see the 0.0001 steps between tracks queued by
// one call.
constexpr std::string_view downloadRowsSQL =
    "SELECT track_id || '|' || state || '|' || coalesce(error, '-') || '|' || attempts || '|' || "
    "printf('%.4f', queued_at) || '|' || bytes_total FROM downloads ORDER BY track_id";

TEST_F(DownloadsTest, EnqueueingQueuesNewTracksRevivesFailedAndPausedOnesAndLeavesTheRest) {
    // t06 carries an error, three attempts and both byte counts, so that the checks below can tell
    // which columns a revival resets and which it keeps.
    test::execute(store, "INSERT INTO downloads (track_id, state, queued_at) VALUES ('t02', 'queued', 10), "
                         "('t03', 'downloading', 11);"
                         "INSERT INTO downloads (track_id, state, queued_at, error, attempts, bytes_total, "
                         "bytes_received) VALUES ('t06', 'failed', 50, 'boom', 3, 777, 100)");
    auto changes = store.changes();
    // Skipped: queued t02, running t03, done t05, removed t08, unknown "nope", t04 in an unknown state.
    // The new tracks are spaced by their index in the list, skipped ids counted.
    EXPECT_EQ(store.enqueueDownloads(
                  Ids{"t02", "t03", "t05", "t06", "t07", "t08", "nope", "t01", "t09", "t10", "t04"}),
              (Ids{"t06", "t07", "t01", "t09", "t10"}));
    EXPECT_TRUE(changes.tryNext());
    // Revived rows keep their place in the queue: t06 stays at 50 with its total of 777, and loses
    // only its error and attempts. New rows start at the clock's time plus 0.0001 per list index,
    // so t01 at index 7 gets 5000.0007, and their total is the track's size.
    EXPECT_EQ(test::tableRows(store, downloadRowsSQL), (Rows{
                                                           "t01|queued|-|0|5000.0007|1000000",
                                                           "t02|queued|-|0|10.0000|0",
                                                           "t03|downloading|-|0|11.0000|0",
                                                           "t04|archived|-|0|0.0000|0",
                                                           "t05|done|-|0|0.0000|0",
                                                           "t06|queued|-|0|50.0000|777",
                                                           "t07|queued|-|0|0.0000|0",
                                                           "t08|done|-|0|0.0000|0",
                                                           "t09|queued|-|0|5000.0008|1000000",
                                                           "t10|queued|-|0|5000.0009|1000000",
                                                       }));
    // Queued rows come out by ascending queued_at: t07 at 0, t02 at 10, t06 at 50, then the three
    // new ones. The running t03 at 11 is left out, though its time falls between t02 and t06.
    EXPECT_EQ(trackIDsOf(store.nextQueuedDownloads(10)), (Ids{"t07", "t02", "t06", "t01", "t09", "t10"}));
    EXPECT_EQ(trackIDsOf(store.nextQueuedDownloads(2)), (Ids{"t07", "t02"}));
    // Reviving a failed row does not reset the bytes already received.
    EXPECT_EQ(store.download("t06")->bytesReceived, 100);

    // None of these can be queued: t01 already is, t08 is removed and "nope" is unknown. A call
    // that queues nothing must also stay silent, which can be seen here because the tryNext()
    // above took the earlier announcement.
    EXPECT_EQ(store.enqueueDownloads(Ids{"t01", "t08", "nope"}), Ids{});
    EXPECT_FALSE(changes.tryNext());
}

TEST_F(DownloadsTest, AFailedEnqueueQueuesNothing) {
    // The trigger refuses only t10, which is last in the request. A store working through the list
    // in order has by then revived t06 and inserted t01, so the unchanged table shows that the
    // whole call is rolled back.
    test::execute(store,
                  "INSERT INTO downloads (track_id, state, queued_at, error) VALUES ('t06', 'failed', 50, "
                  "'boom');"
                  "CREATE TRIGGER refuse BEFORE INSERT ON downloads WHEN NEW.track_id = 't10' BEGIN SELECT "
                  "RAISE(ABORT, 'injected'); END;");
    const auto before = test::tableRows(store, downloadRowsSQL);
    auto changes = store.changes();
    // The result is empty and not a partial list, so a caller never sees ids whose changes were
    // undone.
    EXPECT_EQ(store.enqueueDownloads(Ids{"t06", "t01", "t10"}), Ids{});
    EXPECT_EQ(test::tableRows(store, downloadRowsSQL), before);
    EXPECT_FALSE(changes.tryNext());
}

TEST_F(DownloadsTest, MovingARowChangesItOnlyFromTheExpectedStateAndKeepsAttemptsAndPath) {
    test::execute(
        store, "UPDATE downloads SET state = 'paused', error = 'boom', attempts = 2 WHERE track_id = 't07'");
    auto changes = store.changes();
    // The move is conditional on the state the caller expects: t07 is paused, so a move from
    // failed is refused with false. An id without a row gets the same answer, and neither case
    // announces a change.
    EXPECT_FALSE(store.moveDownload("t07", DownloadState::failed, DownloadState::queued));
    EXPECT_FALSE(store.moveDownload("nope", DownloadState::paused, DownloadState::queued));
    EXPECT_FALSE(changes.tryNext());
    EXPECT_TRUE(store.moveDownload("t07", DownloadState::paused, DownloadState::queued));
    EXPECT_TRUE(changes.tryNext());
    // A successful move clears the error but leaves the attempts at 2 and the stored path as it
    // was.
    EXPECT_EQ(test::tableRows(store,
                              "SELECT state || '|' || coalesce(error, '-') || '|' || attempts || '|' || "
                              "rel_path FROM downloads WHERE track_id = 't07'"),
              Rows{"queued|-|2|Åsa Lindqvist/Brumes/02 Rosée.ogg"});
}

TEST_F(DownloadsTest, MovingRowsInBulkTakesTheOldestInTheQueueFirstUpToTheLimit) {
    // t03 has the earliest queued_at, 5, but is failed, so it shows that the state is filtered
    // before the limit applies. Among the paused rows the order is t02 at 10, t04 at 20 and t01 at
    // 30, so a limit of 2 leaves t01 behind.
    test::execute(
        store, "DELETE FROM downloads;"
               "INSERT INTO downloads (track_id, state, error, attempts, queued_at) VALUES "
               "('t01', 'paused', 'a', 1, 30), ('t02', 'paused', NULL, 0, 10), ('t03', 'failed', 'b', 4, 5), "
               "('t04', 'paused', 'c', 2, 20)");
    auto changes = store.changes();
    EXPECT_EQ(store.moveDownloads(DownloadState::paused, DownloadState::queued, 2), 2);
    EXPECT_TRUE(changes.tryNext());
    // As with a single move, the error of a moved row is cleared and its attempts stay: t04 loses
    // 'c' and keeps 2. The untouched t01 and t03 keep both.
    EXPECT_EQ(test::tableRows(store,
                              "SELECT track_id || '|' || state || '|' || coalesce(error, '-') || '|' || "
                              "attempts FROM downloads ORDER BY track_id"),
              (Rows{"t01|paused|a|1", "t02|queued|-|0", "t03|failed|b|4", "t04|queued|-|2"}));
    // The return value is the number of rows moved. With no row in the source state it is 0 and no
    // change is announced.
    EXPECT_EQ(store.moveDownloads(DownloadState::done, DownloadState::queued, 10), 0);
    EXPECT_FALSE(changes.tryNext());
}

TEST_F(DownloadsTest, ListingOrdersRunningQueuedPausedFailedThenTheRestLatestCompletionFirst) {
    // The rows are inserted out of order on purpose of the sort check. t03 and t05 share queued_at
    // 10 and must still come out in a fixed order, ahead of t02 at 20. The done rows sort by
    // completed_at descending: 300, 200, 100.
    test::execute(store,
                  "DELETE FROM downloads;"
                  "INSERT INTO downloads (track_id, state, queued_at, completed_at) VALUES "
                  "('t04', 'archived', 0, NULL), ('t10', 'done', 1, 100), ('t01', 'downloading', 30, NULL), "
                  "('t11', 'done', 2, 300), ('t02', 'queued', 20, NULL), ('t03', 'queued', 10, NULL), "
                  "('t09', 'failed', 1, NULL), ('t05', 'queued', 10, NULL), ('t12', 'done', 3, 200), "
                  "('t06', 'paused', 5, NULL)");
    // An optional without a value means no filter on state. That differs from an empty list of
    // states, which matches no row, as the last check of this test shows.
    const std::optional<std::vector<DownloadState>> all;
    EXPECT_EQ(trackIDsOf(store.downloads(all, 100000)),
              (Ids{"t01", "t03", "t05", "t02", "t06", "t09", "t11", "t12", "t10", "t04"}));
    // The limit cuts the sorted list, so the running row and the head of the queue survive it.
    EXPECT_EQ(trackIDsOf(store.downloads(all, 3)), (Ids{"t01", "t03", "t05"}));
    // The order of the states in the filter has no influence: done is named first, yet the failed
    // t09 still leads.
    EXPECT_EQ(trackIDsOf(store.downloads(std::vector{DownloadState::done, DownloadState::failed}, 100)),
              (Ids{"t09", "t11", "t12", "t10"}));
    // The filter is on the stored text: a state the store does not know reads as failed but is not one.
    EXPECT_EQ(trackIDsOf(store.downloads(std::vector{DownloadState::failed}, 100)), Ids{"t09"});
    EXPECT_EQ(trackIDsOf(store.downloads(std::vector<DownloadState>{}, 100)), Ids{});
}

TEST_F(DownloadsTest, ItemsReadEveryColumnWithTheirFallbacks) {
    // The three rows cover a finished download with its columns filled, a failed one with NULLs
    // and a total of 0, and one whose track id is not in the catalogue.
    test::execute(
        store, "INSERT INTO downloads (track_id, state, bytes_received, bytes_total, rel_path, asset_id, "
               "sha256, error, attempts, queued_at, completed_at) VALUES "
               "('t11', 'done', 900, 1000, 'B/Dunes/02 Sable.flac', 'as-t11', 'ab12', NULL, 2, 10.5, 20.25), "
               "('t10', 'failed', 5, 0, NULL, NULL, NULL, 'HTTP 404', 1, 11, NULL), "
               "('t-gone', 'queued', 0, 0, NULL, NULL, NULL, NULL, 0, 12, NULL)");
    EXPECT_EQ(store.download("t11"), (DownloadItem{
                                         .trackID = "t11",
                                         .title = "Sable",
                                         .artistName = "Bénédicte Aubry",
                                         .albumTitle = "Dunes",
                                         .artworkID = "art-4",
                                         .state = DownloadState::done,
                                         .bytesReceived = 900,
                                         .bytesTotal = 1000,
                                         .error = std::nullopt,
                                         .queuedAt = Timestamp{10.5},
                                         .completedAt = Timestamp{20.25},
                                         .relativePath = "B/Dunes/02 Sable.flac",
                                         .assetID = "as-t11",
                                     }));
    const auto failed = store.download("t10");
    EXPECT_EQ(failed->bytesTotal, 1000000); // the track's size stands in for a total of 0
    EXPECT_EQ(failed->error, "HTTP 404");
    EXPECT_EQ(failed->completedAt, std::nullopt);
    // A row without a track is still returned. Its texts are empty, and its total stays 0 because
    // there is no track size to fall back on.
    const auto orphan = store.download("t-gone");
    EXPECT_EQ(std::tuple(orphan->title, orphan->artistName, orphan->albumTitle, orphan->bytesTotal),
              std::tuple(std::string(), std::string(), std::string(), std::int64_t{0}));
    EXPECT_EQ(orphan->artworkID, std::nullopt);
    EXPECT_EQ(store.download("t04")->state, DownloadState::failed);
    EXPECT_EQ(store.download("t01"), std::nullopt);
}

TEST_F(DownloadsTest, TheDownloadWorkersMoveARowToDone) {
    store.enqueueDownloads(Ids{"t01"});
    auto changes = store.changes();
    // The last argument decides whether the call adds one to the attempts. It is false here and
    // true in the two calls further down, which gives the 2 checked there.
    store.setDownloadState("t01", DownloadState::downloading, std::nullopt, false);
    EXPECT_TRUE(changes.tryNext());
    // Progress is stored at once but not announced, so a subscriber is not woken by it; a reader
    // has to ask for the row to see new byte counts.
    store.setDownloadProgress("t01", 500, 2000);
    EXPECT_FALSE(changes.tryNext());
    EXPECT_EQ(std::pair(store.download("t01")->bytesReceived, store.download("t01")->bytesTotal),
              std::pair(std::int64_t{500}, std::int64_t{2000}));
    store.setDownloadState("t01", DownloadState::failed, "HTTP 500", true);
    // Passing no error clears the one stored by the call before, and the attempt is counted for a
    // move to queued just as for a move to failed.
    store.setDownloadState("t01", DownloadState::queued, std::nullopt, true);
    EXPECT_EQ(store.downloadAttempts("t01"), 2);
    EXPECT_EQ(store.download("t01")->error, std::nullopt);

    clock.advance(std::chrono::seconds(7));
    // Completing replaces both byte counts with the final size, so 500 of 2000 becomes 1234 of
    // 1234. The completion time comes from the clock: 5000 plus the 7 seconds just advanced gives
    // 5007.
    store.completeDownload("t01", "Åsa Lindqvist/Aurores/01 Prélude.flac", "as-t01", "beef", 1234);
    EXPECT_TRUE(changes.tryNext());
    const auto done = store.download("t01");
    EXPECT_EQ(done->state, DownloadState::done);
    EXPECT_EQ(std::pair(done->bytesReceived, done->bytesTotal),
              std::pair(std::int64_t{1234}, std::int64_t{1234}));
    EXPECT_EQ(done->completedAt, Timestamp{5007});
    EXPECT_EQ(done->relativePath, "Åsa Lindqvist/Aurores/01 Prélude.flac");
    EXPECT_EQ(test::tableRows(store, "SELECT sha256 FROM downloads WHERE track_id = 't01'"), Rows{"beef"});
    EXPECT_TRUE(store.track("t01")->isDownloaded());

    // Reports about a row that is gone change nothing.
    store.setDownloadProgress("nope", 1, 2);
    store.setDownloadState("nope", DownloadState::failed, "x", true);
    EXPECT_EQ(store.downloadAttempts("nope"), 0);
    EXPECT_EQ(store.download("nope"), std::nullopt);
}

TEST_F(DownloadsTest, RemovingADownloadDeletesATrackTheServerRemovedWithItsSearchRow) {
    // A search row belongs to the track with the same rowid, so the rowid has to be copied for the
    // store to find the right row to delete.
    test::execute(store,
                  "INSERT INTO search (rowid, title, artist, album, genre) SELECT rowid, title, '', '', '' "
                  "FROM tracks WHERE id IN ('t05', 't08')");
    auto changes = store.changes();
    // The result is the path the deleted row held, which tells the caller which file is now
    // unneeded. t08 is removed on the server and goes with its download, while the live t05 below
    // only loses its download state.
    EXPECT_EQ(store.removeDownload("t08"), "Bénédicte Aubry/Cendres/01 Cendre vive.flac");
    EXPECT_TRUE(changes.tryNext());
    EXPECT_EQ(store.track("t08"), std::nullopt);
    EXPECT_EQ(store.removeDownload("t05"), "Åsa Lindqvist/Aurores/2-02 Finale.flac");
    EXPECT_TRUE(store.track("t05").has_value());
    EXPECT_EQ(store.track("t05")->downloadState, std::nullopt);
    EXPECT_EQ(test::tableRows(store, "SELECT title FROM search"), Rows{"Finale"});
    EXPECT_EQ(store.removeDownload("nope"), std::nullopt);
}

TEST_F(DownloadsTest, ARowThatCannotBeDeletedKeepsItsFile) {
    // With each delete on downloads aborted, no path is returned, so the caller has nothing to
    // remove from disk. The track of t08 must survive too, although a successful removal would
    // have deleted it.
    test::execute(
        store, "CREATE TRIGGER keep BEFORE DELETE ON downloads BEGIN SELECT RAISE(ABORT, 'injected'); END");
    EXPECT_EQ(store.removeDownload("t08"), std::nullopt);
    EXPECT_EQ(store.download("t08")->state, DownloadState::done);
    EXPECT_TRUE(store.track("t08").has_value());
}

TEST_F(DownloadsTest, InterruptedRowsPathsAndFinishedFiles) {
    store.enqueueDownloads(Ids{"t01", "t02"});
    store.setDownloadState("t01", DownloadState::downloading, std::nullopt, false);
    // Puts a row left in downloading back to queued, where nextQueuedDownloads can find it again.
    store.requeueInterruptedDownloads();
    EXPECT_EQ(store.download("t01")->state, DownloadState::queued);

    const std::string finale = "Åsa Lindqvist/Aurores/2-02 Finale.flac";
    // The question is whether some other track holds the path. t05 owns it and gets false, whereas
    // t01 would collide with it.
    EXPECT_FALSE(store.isRelativePathUsed(finale, "t05"));
    EXPECT_TRUE(store.isRelativePathUsed(finale, "t01"));
    EXPECT_FALSE(store.isRelativePathUsed("elsewhere.flac", "t01"));

    // A row can be completed straight from queued, and both the asset id and the checksum may be
    // absent.
    store.completeDownload("t02", "A/02.flac", std::nullopt, std::nullopt, 42);
    // Sorting by track id makes the comparison independent of the order the store returns. The
    // paused t07 has a stored path but is not listed, since only done rows count; t08 is listed
    // although the server removed it.
    auto files = store.downloadedFiles();
    std::ranges::sort(files, {}, &LibraryStore::DownloadedFile::trackID);
    EXPECT_EQ(files, (std::vector<LibraryStore::DownloadedFile>{
                         {"t02", "A/02.flac", 42},
                         {"t05", finale, 0},
                         {"t08", "Bénédicte Aubry/Cendres/01 Cendre vive.flac", 0},
                     }));
}

TEST_F(DownloadsTest, PinsAreKeptOncePerKindAndId) {
    auto changes = store.changes();
    store.setPinned(PinKind::album, "al-1", true);
    // Pinning again is harmless: the row check below finds a single album row. Kind and id
    // together identify a pin, so the same id under another kind is not pinned.
    store.setPinned(PinKind::album, "al-1", true);
    EXPECT_TRUE(changes.tryNext());
    store.setPinned(PinKind::library, "all", true);
    EXPECT_TRUE(store.isPinned(PinKind::album, "al-1"));
    EXPECT_FALSE(store.isPinned(PinKind::playlist, "al-1"));
    EXPECT_EQ(test::tableRows(store, "SELECT kind || '|' || id FROM pins ORDER BY kind"),
              (Rows{"album|al-1", "library|all"}));
    store.setPinned(PinKind::album, "al-1", false);
    EXPECT_FALSE(store.isPinned(PinKind::album, "al-1"));
}

TEST_F(DownloadsTest, MissingPinnedTracksAreLiveCoveredTracksWithoutAnyRow) {
    // t12 is entered twice in pl-1 to check that it is reported once. The entry in pl-2 must have
    // no effect, since no case pins that playlist.
    test::execute(store, "INSERT INTO downloads (track_id, state, queued_at) VALUES ('t11', 'failed', 0);"
                         "INSERT INTO playlist_entries (entry_id, playlist_id, track_id, position) VALUES "
                         "('e1', 'pl-1', 't12', 0), ('e2', 'pl-1', 't07', 1), ('e3', 'pl-1', 't08', 2), "
                         "('e4', 'pl-1', 't12', 3), ('e5', 'pl-1', 't-gone', 4), ('e6', 'pl-2', 't01', 0)");
    // Each case gives the VALUES list for the pins table and the ids expected for it, written in
    // sorted order because the results are sorted before comparing.
    const struct {
        const char* pins;
        Ids expected;
    } cases[] = {
        {"", {}},
        // Rows in any state count as present: t04 (unknown state), t05, t07 (paused), t11 (failed).
        {"('library', 'all')", {"t01", "t02", "t03", "t06", "t09", "t10", "t12"}},
        {"('album', 'al-1')", {"t01", "t02", "t03"}},
        {"('album', 'al-4')", {"t10"}},
        // A paused entry, a removed track and an unknown one are not missing; a repeated one once.
        {"('playlist', 'pl-1')", {"t12"}},
        {"('playlist', 'pl-1'), ('album', 'al-4'), ('playlist', 'unknown')", {"t10", "t12"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pins);
        test::execute(store, "DELETE FROM pins");
        // VALUES needs at least one row, so the insert is skipped for a case without pins.
        if (*c.pins) {
            test::execute(store, std::string("INSERT INTO pins (kind, id) VALUES ") + c.pins);
        }
        EXPECT_EQ(sorted(store.missingPinnedTrackIDs()), c.expected);
        // The reference query is held to the same expected ids, so that the comparison on the
        // larger catalogue rests on a query checked by hand.
        EXPECT_EQ(sorted(literalMissingPinned(store)), c.expected);
    }
}

TEST(DownloadsPins, MissingPinnedTracksMatchTheCorrelatedQueryOnALargerCatalogue) {
    test::TempDir dir;
    LibraryStore store(dir / "library.sqlite");
    test::buildSyntheticCatalogue(store, {.artists = 40, .albums = 150, .tracks = 3000});
    // Two playlists of every 7th and every 11th track, some entries repeated; one pinned, plus albums.
    test::execute(store, "INSERT INTO playlist_entries (entry_id, playlist_id, track_id, position) "
                         "SELECT 'a' || rowid, 'pl-a', id, rowid FROM tracks WHERE rowid % 7 = 0;"
                         "INSERT INTO playlist_entries (entry_id, playlist_id, track_id, position) "
                         "SELECT 'r' || rowid, 'pl-a', id, rowid + 5000 FROM tracks WHERE rowid % 49 = 0;"
                         "INSERT INTO playlist_entries (entry_id, playlist_id, track_id, position) "
                         "SELECT 'b' || rowid, 'pl-b', id, rowid FROM tracks WHERE rowid % 11 = 0;"
                         "INSERT INTO pins (kind, id) VALUES ('playlist', 'pl-a'), ('album', 'al-3'), "
                         "('album', 'al-77'), ('album', 'al-missing');");
    const auto missing = sorted(store.missingPinnedTrackIDs());
    // Guards against two empty lists agreeing. Of the rowids 1 to 3000, 428 are multiples of 7, so
    // the pinned playlist alone can pass 400.
    EXPECT_GT(missing.size(), 400u);
    EXPECT_EQ(missing, sorted(literalMissingPinned(store)));

    // A library pin covers all live tracks without a row, so the result has to grow beyond the
    // playlist and albums pinned so far.
    test::execute(store, "INSERT INTO pins (kind, id) VALUES ('library', 'all')");
    const auto everything = sorted(store.missingPinnedTrackIDs());
    EXPECT_GT(everything.size(), missing.size());
    EXPECT_EQ(everything, sorted(literalMissingPinned(store)));
}

TEST(DownloadsStats, AnEmptyLibraryCountsZero) {
    test::TempDir dir;
    LibraryStore store(dir / "library.sqlite");
    EXPECT_EQ(store.stats(), LibraryStats{});
    EXPECT_EQ(store.bytesNeeded(Ids{"t01"}), 0);
}

TEST_F(DownloadsTest, StatsCountTheListedArtistsAndTheDownloadedAlbumsOnce) {
    // ar-d has neither albums nor tracks: the artist list leaves it out, and so does the count.
    EXPECT_EQ(store.stats(), (LibraryStats{.artists = 4,
                                           .albums = 4,
                                           .tracks = 12,
                                           .downloadedTracks = 2,
                                           .downloadedAlbums = 2,
                                           .downloadedBytes = 0,
                                           .totalBytes = 9000000}));
    // t01 and t02 are on the album that t05 already counts, so the downloaded tracks rise from 2
    // to 4 while the albums stay at 2. The bytes are 300 + 200, as the two earlier downloads add
    // 0.
    store.enqueueDownloads(Ids{"t01", "t02"});
    store.completeDownload("t01", "a.flac", std::nullopt, std::nullopt, 300);
    store.completeDownload("t02", "b.flac", std::nullopt, std::nullopt, 200);
    const auto stats = store.stats();
    EXPECT_EQ(stats.downloadedTracks, 4);
    EXPECT_EQ(stats.downloadedAlbums, 2);
    EXPECT_EQ(stats.downloadedBytes, 500);
    EXPECT_EQ(stats.artists, static_cast<std::int64_t>(store.artists(false).size()));
}

TEST_F(DownloadsTest, BytesNeededSumsTheTracksNotYetDownloaded) {
    // t01 and t02 count 1000000 each. t05 is already done and "nope" is unknown, so both add
    // nothing.
    EXPECT_EQ(store.bytesNeeded(Ids{"t01", "t02", "t05", "nope"}), 2000000);
    EXPECT_EQ(store.bytesNeeded(Ids{}), 0);
}

TEST_F(DownloadsTest, AClosedStoreAnswersEmptyAndThrowsNothing) {
    // After close() the readers give their empty answers and the writers return without effect;
    // the pin set below, for instance, is not reported as pinned.
    store.close();
    EXPECT_TRUE(store.downloads(std::nullopt, 10).empty());
    EXPECT_EQ(store.download("t05"), std::nullopt);
    EXPECT_TRUE(store.nextQueuedDownloads(10).empty());
    EXPECT_EQ(store.enqueueDownloads(Ids{"t01"}), Ids{});
    EXPECT_EQ(store.removeDownload("t05"), std::nullopt);
    EXPECT_NO_THROW(store.setDownloadState("t05", DownloadState::failed, "x", true));
    EXPECT_NO_THROW(store.completeDownload("t05", "x", std::nullopt, std::nullopt, 1));
    EXPECT_NO_THROW(store.requeueInterruptedDownloads());
    EXPECT_NO_THROW(store.setPinned(PinKind::library, "all", true));
    EXPECT_FALSE(store.isPinned(PinKind::library, "all"));
    EXPECT_TRUE(store.missingPinnedTrackIDs().empty());
    EXPECT_TRUE(store.downloadedFiles().empty());
    EXPECT_EQ(store.stats(), LibraryStats{});
}

} // namespace
} // namespace lyrelle
