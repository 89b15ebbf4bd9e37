/*
 * Runs a LibraryStore backed by a real SQLite file through its plays, lyrics cache, loudness
 * values and notices. Tests write through the store's methods, then check what its queries return
 * and, where a column has no query here, the raw table rows. Several tests also hold a
 * subscription from changes() and use tryNext() to see whether a write was announced. The
 * subscription must be taken before the write it watches, and signals from earlier writes consumed
 * before expecting none.
 */
#include "Base/Clock.hpp"
#include "Library/LibraryStore.hpp"
#include "Support/CatalogueBuilder.hpp"
#include "Support/Ids.hpp"
#include "Support/TableRows.hpp"
#include "Support/TempDir.hpp"

#include <gtest/gtest.h>

namespace lyrelle {
namespace {

using test::Ids;
using test::idsOf;
using test::Rows;

// The fixed 30000 ms, completed flag and "local" source differ from every fixed value in
// serverPlay(), so a stored row shows which kind of play produced it.
PlayRecord play(std::string id, std::string trackID, double at, std::string source = "local") {
    return PlayRecord{.id = std::move(id),
                      .trackID = std::move(trackID),
                      .playedAt = Timestamp{at},
                      .listenedMs = 30000,
                      .completed = true,
                      .source = std::move(source)};
}

WirePlay serverPlay(std::string id, std::string trackID, double at) {
    return WirePlay{.id = std::move(id),
                    .trackId = std::move(trackID),
                    .playedAt = Timestamp{at},
                    .listenedMs = 1000,
                    .completed = false,
                    .source = "stream"};
}

// Joins each row into one string so that a whole table can be compared at once. The synced flag
// comes last and is visible only here, as play() has no such field to set. Sorting by id makes the
// result independent of insertion order.
constexpr std::string_view playsSQL = "SELECT id || '|' || track_id || '|' || played_at || '|' || "
                                      "listened_ms || '|' || completed || '|' || source "
                                      "|| '|' || synced FROM plays ORDER BY id";

// The small catalogue (t05 and t08 downloaded) and a clock frozen at 9000.
class PlaysTest : public ::testing::Test {
protected:
    void SetUp() override { test::buildSmallCatalogue(store); }

    // Declaration order matters: the store is built from the directory and the clock, so they must
    // come first, and it is destroyed before them.
    test::TempDir dir;
    FakeClock clock{Timestamp{9000}};
    LibraryStore store{dir / "library.sqlite", clock};
};

TEST_F(PlaysTest, LocalPlaysStayUnsyncedUntilMarkedAndServerPlaysNeverReplaceThem) {
    auto changes = store.changes();
    store.addPlay(play("p1", "t01", 300));
    EXPECT_TRUE(changes.tryNext());
    // An id already stored wins: p1 keeps t01 at 300 despite this second play and the server's p1
    // below.
    store.addPlay(play("p1", "t02", 999, "stream"));
    store.addPlay(play("p2", "t02", 100));
    store.addPlay(play("p3", "t03", 200));
    store.mergeServerPlays(std::vector{serverPlay("p1", "t09", 1), serverPlay("s1", "t10", 50)});
    EXPECT_TRUE(changes.tryNext());

    EXPECT_EQ(test::tableRows(store, playsSQL), (Rows{
                                                    "p1|t01|300.0|30000|1|local|0",
                                                    "p2|t02|100.0|30000|1|local|0",
                                                    "p3|t03|200.0|30000|1|local|0",
                                                    "s1|t10|50.0|1000|0|stream|1",
                                                }));
    // Unsynced plays come oldest first by playedAt, not in insertion order, so a limit of 1 yields
    // p2 at 100. The server's s1 is absent because it is stored as already synced.
    EXPECT_EQ(store.unsyncedPlays(10),
              (std::vector{play("p2", "t02", 100), play("p3", "t03", 200), play("p1", "t01", 300)}));
    EXPECT_EQ(store.unsyncedPlays(1), std::vector{play("p2", "t02", 100)});

    // An unknown id in the list is ignored and does not stop p3, which follows it, from being
    // marked.
    store.markPlaysSynced(Ids{"p2", "nope", "p3"});
    EXPECT_EQ(store.unsyncedPlays(10), std::vector{play("p1", "t01", 300)});
    EXPECT_EQ(store.playCount(), 4);
}

TEST_F(PlaysTest, AFailedImportIsRolledBackAndStillSignals) {
    // The trigger lets s1 in and aborts on s2, so a count of 0 shows that the batch is one
    // transaction and s1 was undone with it.
    test::execute(store,
                  "CREATE TRIGGER refuse BEFORE INSERT ON plays WHEN NEW.id = 's2' BEGIN SELECT RAISE(ABORT, "
                  "'injected'); END");
    auto changes = store.changes();
    store.mergeServerPlays(std::vector{serverPlay("s1", "t01", 1), serverPlay("s2", "t02", 2)});
    EXPECT_TRUE(changes.tryNext());
    EXPECT_EQ(store.playCount(), 0);
}

TEST_F(PlaysTest, RecentlyPlayedListsEachTrackOnceAtItsLatestPlay) {
    // Gives t01 twenty plays, the latest at 119. If the limit counted plays instead of tracks,
    // these repeats could fill all eight places.
    for (int i = 0; i < 20; ++i) {
        store.addPlay(play("a" + std::to_string(i), "t01", 100 + i));
    }
    store.addPlay(play("b", "t02", 150));
    store.addPlay(play("c", "t05", 110));
    // The newest play of all, but its track is not in the catalogue. It is left out and takes no
    // place either: a limit of 2 still gives t02 (150) and t01 (119).
    store.addPlay(play("d", "t-gone", 200));
    store.addPlay(play("e", "t08", 105));
    EXPECT_EQ(idsOf(store.recentlyPlayed(8, false)), (Ids{"t02", "t01", "t05", "t08"}));
    EXPECT_EQ(idsOf(store.recentlyPlayed(2, false)), (Ids{"t02", "t01"}));
    // Only downloaded tracks: fewer than asked for.
    EXPECT_EQ(idsOf(store.recentlyPlayed(8, true)), (Ids{"t05", "t08"}));
    EXPECT_EQ(idsOf(store.recentlyPlayed(0, false)), Ids{});
}

TEST_F(PlaysTest, HistoryPairsTheNewestPlaysWithTheirTracksAndSkipsUnknownOnes) {
    store.addPlay(play("p1", "t01", 100));
    store.addPlay(play("p2", "t-gone", 300));
    store.addPlay(play("p3", "t02", 200));
    store.addPlay(play("p4", "t01", 400));
    // The limit applies before unknown tracks are dropped, unlike in recentlyPlayed(). The newest
    // three are p4, p2 and p3; p2 has no track, so two pairs remain.
    const auto history = store.history(3);
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0].first, play("p4", "t01", 400));
    EXPECT_EQ(history[0].second, store.track("t01"));
    EXPECT_EQ(history[1].first.id, "p3");
    EXPECT_EQ(history[1].second.id, "t02");
    EXPECT_EQ(store.history(10).size(), 3u);
    EXPECT_EQ(store.playCount(), 4);
}

TEST_F(PlaysTest, LyricsAreCachedAsJsonAndAnUndecodableRowReadsAsNone) {
    const Lyrics lyrics{
        .state = "ready",
        .language = "fr",
        .lines = {LyricLine{.t = 0, .e = 1500, .text = "Bonjour", .words = std::nullopt},
                  LyricLine{.t = 1500,
                            .e = 3000,
                            .text = "à toi",
                            .words = std::vector<LyricLine::Word>{{1500, 2000, "à"}, {2000, 3000, "toi"}}}}};
    auto changes = store.changes();
    store.cacheLyrics("t01", lyrics);
    EXPECT_EQ(store.cachedLyrics("t01"), lyrics);
    // The fetch time comes from the injected clock, hence exactly 9000.
    EXPECT_EQ(test::tableRows(store, "SELECT fetched_at FROM lyrics"), Rows{"9000.0"});
    store.cacheLyrics("t01", Lyrics{.state = "empty", .language = std::nullopt, .lines = {}});
    EXPECT_EQ(store.cachedLyrics("t01")->state, "empty");
    // Neither the first caching nor the overwrite sends a change signal.
    EXPECT_FALSE(changes.tryNext());

    // Rows written behind the store's back: t02 lacks "lines", t03 is not JSON, and 1e400 exceeds
    // the largest double, about 1.8e308. Each must read as none, just like t04, which has no row.
    test::execute(store,
                  R"(INSERT INTO lyrics (track_id, json, fetched_at) VALUES ('t02', '{"state":"ready"}', 0),
        ('t03', 'not json', 0), ('t05', '{"state":"ready","lines":[{"t":1e400,"e":0,"text":""}]}', 0))");
    EXPECT_EQ(store.cachedLyrics("t02"), std::nullopt);
    EXPECT_EQ(store.cachedLyrics("t03"), std::nullopt);
    EXPECT_EQ(store.cachedLyrics("t05"), std::nullopt) << "a number too large for a double";
    EXPECT_EQ(store.cachedLyrics("t04"), std::nullopt);

    // The byte 0xFF cannot occur in UTF-8, so these lyrics have no valid JSON form. Caching them
    // must not throw, and t04 still reads as none.
    store.cacheLyrics("t04", Lyrics{.state = "ready", .language = "\xff", .lines = {}});
    EXPECT_EQ(store.cachedLyrics("t04"), std::nullopt);
}

TEST_F(PlaysTest, LoudnessIsStoredByAssetAndUnmeasuredDownloadsAreListed) {
    // Clears the catalogue's own downloads so the expected list is exact. t03 lacks an asset, t04
    // lacks a path and t05 is not done; once t02 is measured, t01 and t-gone remain. A download
    // needs no catalogue track to be listed.
    test::execute(store, "DELETE FROM downloads;"
                         "INSERT INTO downloads (track_id, state, asset_id, rel_path, queued_at) VALUES "
                         "('t01', 'done', 'as-1', 'a.flac', 0), ('t02', 'done', 'as-2', 'b.flac', 0), "
                         "('t03', 'done', NULL, 'c.flac', 0), ('t04', 'done', 'as-4', NULL, 0), "
                         "('t05', 'paused', 'as-5', 'e.flac', 0), ('t-gone', 'done', 'as-6', 'f.flac', 0)");
    store.setLoudness("as-2", -9.5, 0.98);
    store.setLoudness("as-2", -10.25, 0.5);
    EXPECT_EQ(store.loudness("as-2"), (LibraryStore::LoudnessMeasurement{-10.25, 0.5}));
    EXPECT_EQ(store.loudness("as-1"), std::nullopt);

    auto files = store.downloadedAssetsWithoutLoudness(10);
    // Sorting keeps the check free of the store's own order. "t-gone" precedes "t01" because '-'
    // sorts before '0'.
    std::ranges::sort(files, {}, &LibraryStore::UnmeasuredFile::trackID);
    EXPECT_EQ(files, (std::vector<LibraryStore::UnmeasuredFile>{{"t-gone", "as-6", "f.flac"},
                                                                {"t01", "as-1", "a.flac"}}));
    EXPECT_EQ(store.downloadedAssetsWithoutLoudness(1).size(), 1u);
}

TEST_F(PlaysTest, NoticesAreTakenOnceInTheOrderTheyCame) {
    auto changes = store.changes();
    store.addNotice("Conflit sur « Mix »");
    EXPECT_TRUE(changes.tryNext());
    clock.advance(std::chrono::seconds(1));
    store.addNotice("Modification abandonnée");
    EXPECT_EQ(test::tableRows(store, "SELECT at FROM notices ORDER BY id"), (Rows{"9000.0", "9001.0"}));
    // Consumes the second notice's signal, so the check after takeNotices() shows that taking
    // notices sends none.
    ASSERT_TRUE(changes.tryNext());
    EXPECT_EQ(store.takeNotices(), (Ids{"Conflit sur « Mix »", "Modification abandonnée"}));
    EXPECT_FALSE(changes.tryNext());
    EXPECT_EQ(store.takeNotices(), Ids{});
}

TEST_F(PlaysTest, AClosedStoreAnswersEmptyAndStillSignals) {
    // Stored before closing, so the empty answers below come from the closed store and not from an
    // empty table.
    store.addPlay(play("p1", "t01", 1));
    store.addNotice("x");
    store.close();
    auto changes = store.changes();
    store.addPlay(play("p2", "t01", 2));
    EXPECT_TRUE(changes.tryNext());
    store.mergeServerPlays(std::vector{serverPlay("s1", "t01", 1)});
    EXPECT_TRUE(changes.tryNext());
    EXPECT_TRUE(store.unsyncedPlays(10).empty());
    EXPECT_TRUE(store.recentlyPlayed(8, false).empty());
    EXPECT_TRUE(store.history(10).empty());
    EXPECT_EQ(store.playCount(), 0);
    EXPECT_EQ(store.cachedLyrics("t01"), std::nullopt);
    EXPECT_EQ(store.loudness("as-1"), std::nullopt);
    EXPECT_TRUE(store.takeNotices().empty());
}

} // namespace
} // namespace lyrelle
