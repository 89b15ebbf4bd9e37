/*
 * Checks what reaches the disk and the downloads table when the manager, the real transfer and a
 * server's answers meet: two tracks with one path, resumed partials, refused ranges, a vanished
 * folder, a full disk and a refused session. A test adds tracks with their routes, shapes the
 * answers, plants a partial if it needs one, and only then starts the manager. Held bodies and a
 * shared gate fix the moment at which the test steps in; afterwards it reads the rows, the files
 * and the requests received.
 */
#include "DownloadEventReading.hpp"
#include "DownloadTransferFixture.hpp"
#include "Support/Eventually.hpp"
#include "Support/HeldSleeper.hpp"

#include <algorithm>
#include <set>

namespace lyrelle {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::awaitEvent;
using test::fileBytes;
using test::sha256Of;
using test::TrackRow;

using test::megabyte;

// The download manager running the real transfer against the server double; back-offs wait on a
// held sleeper.
class DownloadManagerWithTransfer : public test::DownloadTransferFixture {
protected:
    // Track 3 "Sea" with its digest, served with `bytes`.
    test::StreamRoute& addSea(const std::string& id, const std::string& assetID, const std::string& bytes) {
        // Title and number are the same for every track, so all of them aim at the same file name.
        // Digest and size are taken from `bytes`, so a complete body passes verification; the
        // returned route lets the test change how it is served.
        return add(TrackRow{.id = id,
                            .title = "Sea",
                            .trackNo = 3,
                            .assetID = assetID,
                            .sha256 = sha256Of(bytes),
                            .sizeBytes = std::int64_t(bytes.size())},
                   bytes);
    }

    // Kept apart from start() for the tests that must subscribe to the events before the first
    // transfer begins.
    void make(int maxConcurrent) {
        manager = std::make_unique<DownloadManager>(store, connectivity, storage, transfer.fetchFunction(),
                                                    maxConcurrent, clock, sleeper);
    }

    void start(int maxConcurrent) {
        make(maxConcurrent);
        manager->start();
    }

    // "state|error" of the track's row.
    std::string state(const std::string& id) {
        const auto rows = test::tableRows(
            store, "SELECT state || '|' || coalesce(error, '') FROM downloads WHERE track_id = '" + id + "'");
        return rows.empty() ? "" : rows.front();
    }

    // Waits (10 s at most) until the track's row reads `expected`; its last reading.
    std::string awaitState(const std::string& id, const std::string& expected) {
        // The row is read again after the wait, so a timeout shows the state it was really in.
        test::eventually([&] { return state(id) == expected; }, 10s);
        return state(id);
    }

    test::HeldSleeper sleeper{clock};
    // Last, so that it goes first: its transfers use everything above.
    std::unique_ptr<DownloadManager> manager;
};

// Both bodies are held until both transfers run, so that the two placements race.
TEST_F(DownloadManagerWithTransfer, TwoTracksOfOnePathDownloadTogetherEachToItsOwnFile) {
    // Same size but different seeds: a mix-up of the two files shows in their content only.
    const std::map<std::string, std::string> files = {{"trk-0001-aa", fileBytes(2 * megabyte, 1)},
                                                      {"trk-0002-bb", fileBytes(2 * megabyte, 2)}};
    for (const auto& [id, bytes] : files) {
        addSea(id, "a-" + id, bytes).once({.holdAfter = megabyte});
    }
    make(2);
    auto events = manager->events();
    manager->start();
    // Both transfers are halfway through their bodies before either may go on, so neither can have
    // taken the shared name yet.
    for (auto& [id, route] : routes) {
        ASSERT_TRUE(route.waitUntilHeld()) << id;
    }
    for (auto& entry : routes) {
        entry.second.release();
    }

    const auto read = awaitEvent(events, DownloadEvent::Kind::idle);
    EXPECT_EQ(read.back(), DownloadEvent::idle(2));
    EXPECT_EQ(std::ranges::count(read, DownloadEvent::Kind::finished, &DownloadEvent::kind), 2);
    std::set<std::string> paths;
    for (const auto& [id, bytes] : files) {
        EXPECT_EQ(state(id), "done|");
        const auto row = store.download(id);
        ASSERT_TRUE(row && row->relativePath);
        EXPECT_EQ(fileText(root / *row->relativePath), bytes) << *row->relativePath;
        paths.insert(*row->relativePath);
    }
    // One of the two gets the plain name, and the other adds the start of its own id, trk-0001 for
    // trk-0001-aa. Which one comes first is left to the race, so both suffixes are accepted.
    EXPECT_TRUE(paths.contains("Ann/Blue/03 Sea.flac"));
    EXPECT_TRUE(paths.contains("Ann/Blue/03 Sea [trk-0001].flac") ||
                paths.contains("Ann/Blue/03 Sea [trk-0002].flac"));
    EXPECT_EQ(fileText(root / "Ann/Blue/cover.jpg"), test::ArtRoute::imageBytes("art-al", 640));
    // Each partial became its final file, so none may be left over.
    EXPECT_TRUE(fs::is_empty(storage.partialDirectory()));
}

TEST_F(DownloadManagerWithTransfer, PausingMidBodyKeepsThePartialAndResumingContinuesFromIt) {
    const std::string bytes = fileBytes(3 * megabyte);
    auto& route = addSea("t1", "a1", bytes);
    route.once({.holdAfter = megabyte});
    start(1);
    ASSERT_TRUE(route.waitUntilHeld());
    // The route being held says only that the server has sent the first megabyte. The pause waits
    // until the manager has counted it as received, or the partial could be shorter than the test
    // expects.
    ASSERT_TRUE(test::eventually(
        [&] {
            const auto live = manager->liveProgress();
            return live.contains("t1") && live.at("t1").received == megabyte;
        },
        10s));

    manager->pause("t1");
    EXPECT_EQ(awaitState("t1", "paused|"), "paused|");
    EXPECT_EQ(fileText(partialOf("t1", "a1")), bytes.substr(0, megabyte));
    // Released only after the row is paused; earlier, the rest of the body could still have
    // reached the partial.
    route.release();

    manager->resume("t1");
    EXPECT_EQ(awaitState("t1", "done|"), "done|");
    // The first request asks for the whole file. The second starts at byte 1,000,000, the length
    // of the partial, and names the asset it belongs to.
    EXPECT_EQ(resumeHeaders("t1"), (std::vector<std::string>{"-|-", "bytes=1000000-|\"a1\""}));
    EXPECT_EQ(fileText(root / "Ann/Blue/03 Sea.flac"), bytes);
}

TEST_F(DownloadManagerWithTransfer, RangeNotSatisfiablePausesWithTheIntegrityTextAndTheRetryStartsOver) {
    const std::string bytes = fileBytes(2 * megabyte);
    // Only the first answer is 416, so the retry gets the normal file.
    addSea("t1", "a1", bytes).once({.status = 416});
    writeFile(partialOf("t1", "a1"), bytes.substr(0, megabyte));
    start(1);

    EXPECT_EQ(awaitState("t1", "paused|Le fichier reçu ne correspond pas à l’empreinte annoncée."),
              "paused|Le fichier reçu ne correspond pas à l’empreinte annoncée.");
    // The usual first back-off. The retry waits for the release, so the paused row above could not
    // slip by unseen.
    EXPECT_EQ(sleeper.awaitSleep(), 4s);
    sleeper.release();

    EXPECT_EQ(awaitState("t1", "done|"), "done|");
    // The planted partial made the first request a resume; the second has no range, so the refused
    // partial was not used again.
    EXPECT_EQ(resumeHeaders("t1"), (std::vector<std::string>{"bytes=1000000-|\"a1\"", "-|-"}));
    EXPECT_EQ(fileText(root / "Ann/Blue/03 Sea.flac"), bytes);
}

TEST_F(DownloadManagerWithTransfer, AnotherFileOnTheServerPausesTheRowAndDropsThePartial) {
    const std::string bytes = fileBytes(2 * megabyte);
    // The partial was begun for a1 but every answer names a2, so adding to it would join two
    // different files. The back-off is never released, so the row stays paused.
    addSea("t1", "a1", bytes).always({.etag = "\"a2\""});
    writeFile(partialOf("t1", "a1"), bytes.substr(0, megabyte));
    start(1);

    EXPECT_EQ(awaitState("t1", "paused|Le fichier a changé sur le serveur."),
              "paused|Le fichier a changé sur le serveur.");
    EXPECT_FALSE(fs::exists(partialOf("t1", "a1")));
}

// The library folder deleted while three resumed transfers wait for their answers: whatever each then
// does with its partial (empties it for the whole file or for a refused range, or appends to it), each
// ends as the folder being unavailable, never as a missing file that costs an attempt.
TEST_F(DownloadManagerWithTransfer, EveryTransferThatLosesTheLibraryFolderFindsItUnavailable) {
    const std::string bytes = fileBytes(2 * megabyte);
    const auto answers = std::make_shared<test::Gate>();
    // Three answers to the same resume request: t1 gets the whole file despite its range, t2 a
    // refusal of the range, t3 the remaining bytes.
    const std::pair<std::string, test::StreamRoute::Behaviour> transfers[] = {
        {"t1", {.headGate = answers, .ignoreRange = true}},
        {"t2", {.headGate = answers, .status = 416}},
        {"t3", {.headGate = answers}},
    };
    for (const auto& [id, answer] : transfers) {
        addSea(id, "a9", bytes).once(answer);
        writeFile(partialOf(id, "a9"), bytes.substr(0, megabyte));
    }
    start(3);
    // All three requests must be waiting at the gate before the folder goes; a transfer not that
    // far yet would meet the missing folder before asking for anything.
    ASSERT_TRUE(answers->waitForWaiters(3, 20s));

    fs::remove_all(root);
    answers->open();

    const std::string unavailable = "failed|Le dossier de la bibliothèque est indisponible.";
    for (const auto& [id, answer] : transfers) {
        EXPECT_EQ(awaitState(id, unavailable), unavailable) << id;
    }
    EXPECT_FALSE(fs::exists(root)) << "nothing made it again";
}

TEST_F(DownloadManagerWithTransfer, TooLittleRoomFailsAtOnceWithoutARequest) {
    // 50 MB are free and the file takes 1 MB, yet the download is refused: room is required beyond
    // the size of the file itself.
    volumes.mount(base, {.id = 1, .availableBytes = 50'000'000, .name = "Musique"});
    addSea("t1", "a1", fileBytes(megabyte));
    start(1);

    EXPECT_EQ(awaitState("t1", "failed|Espace disque insuffisant."), "failed|Espace disque insuffisant.");
    // The space is checked before the server is asked, so no request may have been received.
    EXPECT_TRUE(streamRequests("t1").empty());
}

TEST_F(DownloadManagerWithTransfer, ARefusedSessionBlocksEveryDownload) {
    int handlerCalls = 0;
    client.setUnauthenticatedHandler([&] { ++handlerCalls; });
    // t1 is refused each time, while t2 would succeed if it were ever asked for.
    addSea("t1", "a1", fileBytes(megabyte)).always({.status = 401});
    addSea("t2", "a2", fileBytes(megabyte));
    make(1);
    auto events = manager->events();
    manager->start();

    // The first event comes once the refused transfer has been settled.
    awaitEvent(events, DownloadEvent::Kind::progress);
    // Read only after the event, because the handler runs during the transfer. A single refusal
    // calls it once.
    EXPECT_EQ(handlerCalls, 1);
    EXPECT_EQ(state("t1"), "queued|");
    // The only place is free and both rows are queued, so the absence of any request for t2 shows
    // that the block covers every track, not just the refused one.
    manager->pump();
    EXPECT_EQ(manager->activeCount(), 0);
    EXPECT_TRUE(streamRequests("t2").empty());
}

} // namespace
} // namespace lyrelle
