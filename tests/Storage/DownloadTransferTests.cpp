/*
 * Runs whole downloads against a local server double, with real files and a real store, and checks
 * what each attempt leaves behind. A test registers a track and its served bytes with add(), may
 * place a partial or change the route's behaviour, and calls fetch. It then compares the request
 * headers, the filed file, the partial and the download row. A behaviour set with once() covers a
 * single request, so a second fetch shows how the transfer recovers. Tests that act in mid-body
 * run fetch on its own thread and hold the route or the artwork until they have acted.
 */
#include "DownloadTransferFixture.hpp"
#include "Server/APIError.hpp"
#include "Server/TransportError.hpp"
#include "Storage/DownloadFailure.hpp"
#include "Storage/StorageError.hpp"
#include "Storage/TransferPace.hpp"
#include "Support/ErrorThrownBy.hpp"
#include "Support/TmpfsMount.hpp"

#include <future>
#include <thread>

namespace lyrelle {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ArtRoute;
using test::errorThrownBy;
using test::fileBytes;
using test::sha256Of;
using test::TrackRow;
using Behaviour = test::StreamRoute::Behaviour;
using DownloadTransferTest = test::DownloadTransferFixture;

using test::megabyte;

// Track 3 "Sea" of "Blue" by Ann: filed as "Ann/Blue/03 Sea.flac".
TrackRow sea(std::string id, std::string assetID, const std::string& bytes, bool withDigest = true) {
    // The size given is the real length of the bytes, so tests that need an unknown or wrong size
    // build their own row. Without the digest, the size is the only check on the content.
    return TrackRow{.id = std::move(id),
                    .title = "Sea",
                    .trackNo = 3,
                    .assetID = std::move(assetID),
                    .sha256 = withDigest ? std::optional(test::sha256Of(bytes)) : std::nullopt,
                    .sizeBytes = std::int64_t(bytes.size())};
}

DownloadFailure failureOf(const std::function<void()>& call) {
    // http(0) is a failure that none of the tests expects, so it cannot pass for an expected one.
    return errorThrownBy<DownloadFailure>(call, DownloadFailure::http(0));
}

TEST(TransferPaceTest, SamplesEveryHalfSecondAndDuesTheStoreAfterTwoSeconds) {
    const Clock::SteadyTime start{};
    TransferPace pace(start);
    const struct {
        int at; // milliseconds after the start
        std::int64_t bytes;
        // A sample comes once at least 0.5 s have passed since the last one, and its flag is set
        // only when more than 2 s have passed since the start or the last flagged sample.
        std::optional<TransferPace::Sample> sample;
    } steps[] = {
        {200, 100, std::nullopt},
        {400, 100, std::nullopt},
        {500, 300, TransferPace::Sample{1000, false}},     // 500 bytes in 0.5 s: the first speed as it is
        {900, 400, std::nullopt},                          // 0.4 s after that sample
        {1500, 200, TransferPace::Sample{840, false}},     // 600 bytes in 1 s: 0.4 × 600 + 0.6 × 1000
        {2000, 0, TransferPace::Sample{504, false}},       // exactly 2 s after the start is not more
        {2600, 600, TransferPace::Sample{702.4, true}},    // 0.4 × 1000 + 0.6 × 504
        {4600, 2000, TransferPace::Sample{821.44, false}}, // exactly 2 s after the write
        {5100, 500, TransferPace::Sample{892.864, true}},
    };
    // The steps feed one pace object, so each depends on those before it. In the last one, 500
    // bytes in 0.5 s give 0.4 × 1000 + 0.6 × 821.44 = 892.864, and the store is due because 2.5 s
    // have passed since the write at 2600 ms.
    for (const auto& step : steps) {
        const auto sample = pace.add(step.bytes, start + std::chrono::milliseconds(step.at));
        // Stops at the first mismatch, since the sample is read next and later speeds build on
        // earlier ones.
        ASSERT_EQ(sample.has_value(), step.sample.has_value()) << step.at;
        if (sample) {
            EXPECT_NEAR(sample->bytesPerSecond, step.sample->bytesPerSecond, 1e-9) << step.at;
            EXPECT_EQ(sample->storeDue, step.sample->storeDue) << step.at;
        }
    }
}

TEST_F(DownloadTransferTest, ResumesThePartialWithRangeAndIfRangeAndFilesTheVerifiedFile) {
    const std::string bytes = fileBytes(10 * megabyte);
    auto& route = add(sea("t1", "a9", bytes), bytes);
    writeFile(partialOf("t1", "a9"), bytes.substr(0, 4 * megabyte));
    // The hold comes 2 MB into the answer, on top of the 4 MB resumed, which is why the wait below
    // is for 6 MB.
    route.once({.holdAfter = 2 * megabyte});

    std::exception_ptr failure;
    // fetch blocks while the body is held, so it needs its own thread. An exception leaving the
    // thread function would end the program, so it is kept and checked after the join.
    std::jthread fetching([&] {
        try {
            fetch("t1");
        } catch (...) {
            failure = std::current_exception();
        }
    });
    // The result is only stored here. A failed assertion would leave the test with the body still
    // held and the thread waiting on it, so the checks come after release and join.
    const bool reached = progress.awaitReceived(6 * megabyte);
    const auto held = progress.reports();
    const std::string rowWhileHeld = row("t1");
    route.release();
    fetching.join();
    ASSERT_TRUE(reached);
    ASSERT_FALSE(failure);
    // Held mid-body: the byte counts reached the store at the last due sample.
    ASSERT_GE(held.size(), 3u);
    // Picks the last report whose position is a multiple of three: with 8 reports, 8 / 3 * 3 - 1 =
    // 5, the sixth. At least three are needed, or the index would fall below zero. The row stays
    // queued without a path until the file is in place.
    EXPECT_EQ(rowWhileHeld,
              "queued||" + std::to_string(held[held.size() / 3 * 3 - 1].received) + "|10000000");

    // The range starts at the partial's size, and If-Range carries the quoted asset id, so the
    // server sends the rest only if the file is still the same.
    EXPECT_EQ(resumeHeaders("t1"), std::vector<std::string>{"bytes=4000000-|\"a9\""});
    EXPECT_EQ(fileText(root / "Ann/Blue/03 Sea.flac"), bytes);
    EXPECT_FALSE(fs::exists(partialOf("t1", "a9")));
    EXPECT_EQ(row("t1"), "done|Ann/Blue/03 Sea.flac|10000000|10000000");
    EXPECT_EQ(test::tableRows(store, "SELECT asset_id || '|' || sha256 FROM downloads"),
              test::Rows{"a9|" + sha256Of(bytes)});

    // One sample per chunk (the clock moves 1 s per reading): counted from the resumed bytes, the
    // first speed as measured, each later one smoothed.
    const auto reports = progress.reports();
    ASSERT_GE(reports.size(), 3u);
    EXPECT_GT(reports.front().received, 4 * megabyte);
    // One second passed before the first sample, so the speed equals the bytes new in this
    // attempt. Counting the resumed 4 MB would make it far too high.
    EXPECT_EQ(reports.front().bytesPerSecond, double(reports.front().received - 4 * megabyte));
    // Leaves out the last report, which closes the transfer with speed 0 and does not follow the
    // smoothing formula.
    for (std::size_t index = 1; index + 1 < reports.size(); ++index) {
        const double instant = double(reports[index].received - reports[index - 1].received);
        EXPECT_NEAR(reports[index].bytesPerSecond, 0.4 * instant + 0.6 * reports[index - 1].bytesPerSecond,
                    1e-3);
        EXPECT_EQ(reports[index].total, 10 * megabyte);
    }
    EXPECT_EQ(reports.back(), (LiveProgress{10 * megabyte, 10 * megabyte, 0}));
}

TEST_F(DownloadTransferTest, AWholeFileAnsweredToARangeIsWrittenFromTheStart) {
    const std::string bytes = fileBytes(3 * megabyte);
    add(sea("t1", "a9", bytes), bytes).always({.ignoreRange = true});
    // The partial is made from another seed, so keeping any of it or appending to it would show in
    // the filed bytes.
    writeFile(partialOf("t1", "a9"), fileBytes(megabyte, 2));

    fetch("t1");

    EXPECT_EQ(resumeHeaders("t1"), std::vector<std::string>{"bytes=1000000-|\"a9\""});
    EXPECT_EQ(fileText(root / "Ann/Blue/03 Sea.flac"), bytes);
    // The count starts again from zero along with the file. Counted on from the discarded partial,
    // the first report would be above 1 MB.
    EXPECT_LE(progress.reports().front().received, megabyte);
}

TEST_F(DownloadTransferTest, RangeNotSatisfiableEmptiesThePartialAndTheNextAttemptStartsOver) {
    const std::string bytes = fileBytes(3 * megabyte);
    add(sea("t1", "a9", bytes), bytes).once({.status = 416});
    writeFile(partialOf("t1", "a9"), bytes.substr(0, megabyte));

    EXPECT_EQ(failureOf([&] { fetch("t1"); }), DownloadFailure::integrity());
    // The partial is emptied, not deleted. An empty one is not resumed, so the second request has
    // neither Range nor If-Range.
    EXPECT_EQ(fs::file_size(partialOf("t1", "a9")), 0u);

    fetch("t1");
    EXPECT_EQ(resumeHeaders("t1"), (std::vector<std::string>{"bytes=1000000-|\"a9\"", "-|-"}));
    EXPECT_EQ(fileText(root / "Ann/Blue/03 Sea.flac"), bytes);
}

// A range that starts elsewhere than the partial's end, appended, would give a corrupt file that a
// track without digest would pass with its size alone.
TEST_F(DownloadTransferTest, ARangeFromAnotherOffsetIsRefusedAndNothingIsFiled) {
    const std::string bytes = fileBytes(3 * megabyte);
    auto& route = add(sea("t1", "a9", bytes, false), bytes);
    // The first range starts at 0 and not at 1000000, the second names no range, and the third
    // lacks the "bytes" unit. The first is also 2 MB long, just what is missing, so the total size
    // would not give it away.
    for (const char* contentRange :
         {"bytes 0-1999999/3000000", "bytes */3000000", "1000000-2999999/3000000"}) {
        // Each refusal empties the partial, so it is filled again to make the next round ask for a
        // range.
        writeFile(partialOf("t1", "a9"), bytes.substr(0, megabyte));
        route.once({.contentRange = contentRange});

        EXPECT_EQ(failureOf([&] { fetch("t1"); }), DownloadFailure::integrity()) << contentRange;
        EXPECT_EQ(fs::file_size(partialOf("t1", "a9")), 0u) << contentRange;
        EXPECT_FALSE(fs::exists(root / "Ann")) << contentRange;
    }
    fetch("t1");
    EXPECT_EQ(resumeHeaders("t1").back(), "-|-");
    EXPECT_EQ(fileText(root / "Ann/Blue/03 Sea.flac"), bytes);
}

TEST_F(DownloadTransferTest, AnotherOrAWeakEntityTagDeletesThePartialAndNoneIsAccepted) {
    const std::string bytes = fileBytes(3 * megabyte);
    // A weak tag is refused even with the right id, because it does not promise identical bytes,
    // which joining two parts requires. An answer without a tag gives nothing to compare and is
    // accepted.
    const struct {
        const char* trackID;
        const char* etag;
        bool accepted;
    } cases[] = {{"t1", "\"b7\"", false}, {"t2", "W/\"a9\"", false}, {"t3", "", true}};
    for (const auto& row : cases) {
        add(TrackRow{.id = row.trackID, .title = row.trackID, .assetID = "a9", .sizeBytes = 3 * megabyte},
            bytes)
            .always({.etag = row.etag});
        writeFile(partialOf(row.trackID, "a9"), bytes.substr(0, megabyte));

        if (row.accepted) {
            fetch(row.trackID);
            EXPECT_EQ(fileText(root / "Ann/Blue" / (std::string(row.trackID) + ".flac")), bytes) << row.etag;
        } else {
            // Here the partial is deleted, where a wrong range only empties it: its bytes belong
            // to another version of the file.
            EXPECT_EQ(failureOf([&] { fetch(row.trackID); }), DownloadFailure::assetChanged()) << row.etag;
            EXPECT_FALSE(fs::exists(partialOf(row.trackID, "a9"))) << row.etag;
        }
    }
}

TEST_F(DownloadTransferTest, StatusesBecomeTheirFailuresAndKeepThePartial) {
    int handlerCalls = 0;
    client.setUnauthenticatedHandler([&] { ++handlerCalls; });
    const std::string bytes = fileBytes(2 * megabyte);
    auto& route = add(sea("t1", "a9", bytes), bytes);
    writeFile(partialOf("t1", "a9"), bytes.substr(0, megabyte));
    // Hands back the exception itself, because the statuses lead to two unrelated types,
    // DownloadFailure and APIError, and `is` has to compare with either.
    const auto thrown = [&](int status) {
        route.once({.status = status});
        try {
            fetch("t1");
        } catch (...) {
            return std::current_exception();
        }
        return std::exception_ptr();
    };
    // Only an exception of the expected value's own type is compared. Another type counts as a
    // mismatch and does not end the test.
    const auto is = [](const std::exception_ptr& failure, const auto& expected) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::decay_t<decltype(expected)>& error) {
            return error == expected;
        } catch (...) {
            return false;
        }
    };

    EXPECT_TRUE(is(thrown(404), DownloadFailure::notFound()));
    EXPECT_TRUE(is(thrown(500), DownloadFailure::http(500)));
    EXPECT_TRUE(is(thrown(403), DownloadFailure::http(403)));
    // These three gateway statuses mean that the server cannot be reached for now, so they become
    // offline, while 500 and 403 stay plain HTTP failures.
    for (const int status : {502, 503, 504}) {
        EXPECT_TRUE(is(thrown(status), APIError::offline())) << status;
    }
    EXPECT_EQ(handlerCalls, 0);
    // Only 401 calls the handler. The zero count just before covers the six other statuses.
    EXPECT_TRUE(is(thrown(401), APIError::unauthenticated()));
    EXPECT_EQ(handlerCalls, 1);

    // Seven refused attempts have used this partial. None of their answers may be written to it,
    // and it stays ready to resume.
    EXPECT_EQ(fileText(partialOf("t1", "a9")), bytes.substr(0, megabyte));
    EXPECT_FALSE(fs::exists(root / "Ann"));
}

TEST_F(DownloadTransferTest, NothingIsRequestedForAnUnknownTrackAMissingAssetOrAMissingFolder) {
    add(TrackRow{.id = "t1", .title = "Sea"}, "");
    // The quote and line break in this id would end the quoted If-Range value and its header line
    // early, so the track is treated as having no asset.
    add(TrackRow{.id = "t2", .title = "Sea", .assetID = "a\"\r\nX-Injected: 1"}, "");
    add(TrackRow{.id = "t3", .title = "Sea", .assetID = "a9", .sizeBytes = 10}, "0123456789");

    EXPECT_EQ(failureOf([&] { fetch("nobody"); }), DownloadFailure::notFound());
    EXPECT_EQ(failureOf([&] { fetch("t1"); }), DownloadFailure::noAsset());
    EXPECT_EQ(failureOf([&] { fetch("t2"); }), DownloadFailure::noAsset());
    // The marker goes last, so that the first three failures come from the tracks themselves. t3
    // has a usable asset and fails on the folder alone.
    fs::remove(marker());
    EXPECT_EQ(errorThrownBy<StorageError>([&] { fetch("t3"); }, StorageError::notManaged()),
              StorageError::rootUnavailable());
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(DownloadTransferTest, APartialLongerThanTheFileIsEmptiedAndFetchedWhole) {
    const std::string bytes = fileBytes(2 * megabyte);
    add(sea("t1", "a9", bytes), bytes);
    // Seven bytes too many. A range from that offset would lie past the end of the file, so the
    // partial is dropped before asking.
    writeFile(partialOf("t1", "a9"), bytes + "surplus");

    fetch("t1");

    EXPECT_EQ(resumeHeaders("t1"), std::vector<std::string>{"-|-"});
    EXPECT_EQ(fileText(root / "Ann/Blue/03 Sea.flac"), bytes);
}

TEST_F(DownloadTransferTest, ACompleteStreamCacheCopyIsFiledWithoutARequestAndAnIncompleteOneIsNot) {
    const std::string first = fileBytes(2 * megabyte, 1);
    const std::string second = fileBytes(2 * megabyte, 2);
    add(sea("t1", "a1", first), first);
    add(TrackRow{.id = "t2", .title = "Bay", .trackNo = 4, .assetID = "a2", .sizeBytes = 2 * megabyte},
        second);
    // Only t1 has the ".done" file that marks a complete copy. The copy for t2 has the right size
    // but other bytes, and t2 has no digest, so judging by size would file the wrong content.
    const fs::path cache = storage.streamCacheDirectory();
    writeFile(cache / "t1.a1.audio", first);
    writeFile(cache / "t1.a1.done", "");
    writeFile(cache / "t2.a2.audio", fileBytes(2 * megabyte, 3));

    fetch("t1");
    fetch("t2");

    EXPECT_TRUE(streamRequests("t1").empty());
    EXPECT_EQ(fileText(root / "Ann/Blue/03 Sea.flac"), first);
    EXPECT_EQ(resumeHeaders("t2"), std::vector<std::string>{"-|-"});
    EXPECT_EQ(fileText(root / "Ann/Blue/04 Bay.flac"), second);
    EXPECT_TRUE(fs::exists(cache / "t1.a1.audio")); // copied, not taken away from the player
}

// The row names the asset of its earlier file, a7 and "na" the ones before; "t1.x.a9.part" is track
// "t1.x"'s partial.
TEST_F(DownloadTransferTest, PartialsOfTheTracksOtherAssetsGoAndOtherTracksPartialsStay) {
    const std::string bytes = fileBytes(megabyte);
    add(sea("t1", "a9", bytes), bytes);
    // Makes the row differ from the catalogue, which names a9. The partial of a8 can then be
    // traced through the row.
    test::execute(store, "UPDATE downloads SET asset_id = 'a8' WHERE track_id = 't1'");
    const fs::path partials = storage.partialDirectory();
    for (const char* name :
         {"t1.a7.part", "t1.a8.part", "t1.na.part", "t1.x.a9.part", "t12.a9.part", "t2.a9.part"}) {
        writeFile(partials / name, "x");
    }

    fetch("t1");

    // "t1.x.a9.part" could also be read as asset "x.a9" of t1, but none of t1's known assets has
    // that name, so it stays. The longer id "t12" must not match either.
    EXPECT_EQ(names(partials), (std::vector<std::string>{"t1.x.a9.part", "t12.a9.part", "t2.a9.part"}));
}

// The asset a partial is named after is recorded before the first byte, so that the partial is
// found again once the catalogue names another asset.
TEST_F(DownloadTransferTest, APartialOfAnAssetReplacedMeanwhileIsFoundByItsRecordedAsset) {
    const std::string first = fileBytes(3 * megabyte, 1);
    const std::string second = fileBytes(megabyte, 2);
    add(sea("t1", "a1", first), first).once({.closeAfter = megabyte});
    EXPECT_THROW(fetch("t1"), TransportError);
    ASSERT_TRUE(fs::exists(partialOf("t1", "a1")));

    test::execute(store, "UPDATE tracks SET asset_id = 'a2', sha256 = '" + sha256Of(second) +
                             "', size_bytes = 1000000 WHERE id = 't1'");
    // The old route has to go first: try_emplace does nothing when the key is already there, and
    // the server would go on sending the first file.
    routes.erase("t1");
    routes.try_emplace("t1", server, "/api/v1/stream/", "t1", second, "\"a2\"");
    fetch("t1");

    // The a1 partial is gone although the catalogue now names only a2, and the a2 partial has
    // become the filed file.
    EXPECT_EQ(names(storage.partialDirectory()), std::vector<std::string>{});
    EXPECT_EQ(fileText(root / "Ann/Blue/03 Sea.flac"), second);
}

// Without the catalogue's size the length the answer announces (what comes after the resumed
// bytes) must fit, with the margin.
TEST_F(DownloadTransferTest, AnUnknownSizeChecksTheAnnouncedLengthAndExpectsItAfterTheResumedBytes) {
    const std::string bytes = fileBytes(3 * megabyte);
    // No size in the catalogue, so the space can be checked only once the answer gives its length.
    add(TrackRow{.id = "t1", .title = "Sea", .trackNo = 3, .assetID = "a9"}, bytes)
        .always({.pieceBytes = 65536});
    writeFile(partialOf("t1", "a9"), bytes.substr(0, megabyte));
    // 2,000,000 bytes are still to come. 101,000,000 free is refused and 102,000,000 is accepted,
    // so the margin is above 99 and at most 100 million bytes. The error gives the missing bytes
    // without the margin.
    volumes.mount(base, {.id = 1, .availableBytes = 101'000'000, .name = "Musique"});

    EXPECT_EQ(errorThrownBy<StorageError>([&] { fetch("t1"); }, StorageError::notManaged()),
              StorageError::insufficientSpace(2'000'000, 101'000'000));
    EXPECT_EQ(fileText(partialOf("t1", "a9")), bytes.substr(0, megabyte));

    volumes.mount(base, {.id = 1, .availableBytes = 102'000'000, .name = "Musique"});
    fetch("t1");

    EXPECT_EQ(fileText(root / "Ann/Blue/03 Sea.flac"), bytes);
    // The answer announces only the remaining 2 MB, so the total has to include the 1 MB already
    // on disk.
    for (const LiveProgress& report : progress.reports()) {
        EXPECT_EQ(report.total, 3 * megabyte);
    }
    EXPECT_EQ(row("t1"), "done|Ann/Blue/03 Sea.flac|3000000|3000000");
}

// A disk that fills while a file of unknown size arrives (the free space said otherwise, or another
// program took it): the partial goes, giving the room back, and the disk is reported full. With the
// size known, what arrived stays for the next attempt.
TEST_F(DownloadTransferTest, ADiskFilledByAFileOfUnknownSizeGetsItsRoomBack) {
    // The disk really holds 1 MiB, while the fixture's volumes still report plenty of space. The
    // check beforehand passes and the write itself runs out of room.
    const test::TmpfsMount disk(base / "Music", 1 << 20);
    ASSERT_TRUE(disk.isMounted()) << disk.failure();
    // The new mount covers what the fixture prepared, so the root and its marker have to be made
    // again on the small disk.
    storage.prepareRoot();
    // Measured after the root is prepared, so that it can be compared exactly once the partial is
    // gone.
    const std::int64_t emptyDisk = disk.freeBytes();
    const std::string bytes = fileBytes(3 * megabyte);
    add(TrackRow{.id = "t1", .title = "Sea", .trackNo = 3, .assetID = "a9"}, bytes)
        .always({.pieceBytes = 65536});
    add(sea("t2", "a2", bytes), bytes).always({.pieceBytes = 65536});

    const auto full = [&](const std::string& trackID) {
        // Compares only the kind of error, as the byte figures depend on how full the disk was at
        // that moment.
        return errorThrownBy<StorageError>([&] { fetch(trackID); }, StorageError::notManaged()).errorCase();
    };
    EXPECT_EQ(full("t1"), StorageError::Case::insufficientSpace);
    EXPECT_FALSE(fs::exists(partialOf("t1", "a9")));
    EXPECT_EQ(disk.freeBytes(), emptyDisk);

    EXPECT_EQ(full("t2"), StorageError::Case::insufficientSpace);
    EXPECT_GT(fs::file_size(partialOf("t2", "a2")), 0u);
    EXPECT_FALSE(fs::exists(root / "Ann"));
}

TEST_F(DownloadTransferTest, TheSpaceStillNeededMustBeFreeWithAMarginButACompletePartialNeedsNone) {
    const std::string bytes = fileBytes(3 * megabyte);
    add(sea("t1", "a9", bytes), bytes);
    writeFile(partialOf("t1", "a9"), bytes.substr(0, megabyte));
    volumes.mount(base, {.id = 1, .availableBytes = 50'000'000, .name = "Musique"});

    EXPECT_EQ(errorThrownBy<StorageError>([&] { fetch("t1"); }, StorageError::notManaged()),
              StorageError::insufficientSpace(2'000'000, 50'000'000));
    // With the size known, the refusal comes before any request. The 1 MB already present is taken
    // off, so the error names 2,000,000 bytes.
    EXPECT_TRUE(streamRequests("t1").empty());

    volumes.mount(base, {.id = 1, .availableBytes = 102'000'000, .name = "Musique"});
    fetch("t1");
    EXPECT_EQ(fileText(root / "Ann/Blue/03 Sea.flac"), bytes);

    // Complete already: installing is a rename on the same volume, however full it is.
    const std::string other = fileBytes(2 * megabyte, 2);
    add(TrackRow{.id = "t2",
                 .title = "Bay",
                 .assetID = "a2",
                 .sha256 = sha256Of(other),
                 .sizeBytes = 2 * megabyte},
        other);
    writeFile(partialOf("t2", "a2"), other);
    // With nothing free, any demand for space would fail, so this passes only if a complete
    // partial skips the check.
    volumes.mount(base, {.id = 1, .availableBytes = 0, .name = "Musique"});
    fetch("t2");
    EXPECT_EQ(fileText(root / "Ann/Blue/Bay.flac"), other);
    EXPECT_TRUE(streamRequests("t2").empty());
}

TEST_F(DownloadTransferTest, TheDigestIsCheckedOnlyWhenTheCatalogueHasOne) {
    const std::string bytes = fileBytes(megabyte);
    // An empty digest counts as none. The last row has a well-formed digest of other content, the
    // only case that must fail.
    const struct {
        const char* trackID;
        std::optional<std::string> digest;
        bool accepted;
    } cases[] = {{"t1", std::nullopt, true},
                 {"t2", "", true},
                 {"t3", sha256Of(bytes), true},
                 {"t4", sha256Of("x"), false}};
    for (const auto& row : cases) {
        add(TrackRow{.id = row.trackID,
                     .title = row.trackID,
                     .assetID = "a9",
                     .sha256 = row.digest,
                     .sizeBytes = megabyte},
            bytes);
        const fs::path file = root / "Ann/Blue" / (std::string(row.trackID) + ".flac");
        if (row.accepted) {
            fetch(row.trackID);
            EXPECT_EQ(fileText(file), bytes) << row.trackID;
        } else {
            EXPECT_EQ(failureOf([&] { fetch(row.trackID); }), DownloadFailure::integrity());
            EXPECT_FALSE(fs::exists(file));
            // The partial has its full size, so if it were kept, the next attempt would take it as
            // complete, ask the server for nothing and fail again.
            EXPECT_FALSE(fs::exists(partialOf(row.trackID, "a9")));
        }
    }
}

TEST_F(DownloadTransferTest, AFileShorterThanTheCatalogueSaysFailsTheSizeCheck) {
    const std::string bytes = fileBytes(megabyte);
    add(TrackRow{.id = "t1", .title = "Sea", .assetID = "a9", .sizeBytes = 2 * megabyte}, bytes);

    // The body ended properly, so more bytes will not come and the partial is dropped. A cut
    // connection, in contrast, keeps it for resuming.
    EXPECT_EQ(failureOf([&] { fetch("t1"); }), DownloadFailure::integrity());
    EXPECT_FALSE(fs::exists(partialOf("t1", "a9")));
    EXPECT_FALSE(fs::exists(root / "Ann"));
}

TEST_F(DownloadTransferTest, ASecondTrackOnTheSamePathGetsItsIdAndARowsPathIsKept) {
    const std::string first = fileBytes(megabyte, 1);
    const std::string second = fileBytes(megabyte, 2);
    const std::string third = fileBytes(megabyte, 3);
    add(sea("trk-0001-aa", "a1", first), first);
    add(sea("trk-0002-bb", "a2", second), second);
    add(sea("trk-0003-cc", "a3", third), third);
    writeFile(root / "Ann/Old/kept.flac", "an older file");
    // The third track would also be named "03 Sea", but its row already has a path. The file there
    // is its own earlier one and may be replaced.
    test::execute(store,
                  "UPDATE downloads SET rel_path = 'Ann/Old/kept.flac' WHERE track_id = 'trk-0003-cc'");

    // The order matters: the first track takes the plain name, and the second then gets the first
    // eight characters of its id in brackets.
    fetch("trk-0001-aa");
    fetch("trk-0002-bb");
    fetch("trk-0003-cc");

    EXPECT_EQ(fileText(root / "Ann/Blue/03 Sea.flac"), first);
    EXPECT_EQ(fileText(root / "Ann/Blue/03 Sea [trk-0002].flac"), second);
    EXPECT_EQ(fileText(root / "Ann/Old/kept.flac"), third);
    EXPECT_EQ(test::tableRows(store, "SELECT rel_path FROM downloads ORDER BY track_id"),
              (test::Rows{"Ann/Blue/03 Sea.flac", "Ann/Blue/03 Sea [trk-0002].flac", "Ann/Old/kept.flac"}));
}

TEST_F(DownloadTransferTest, AnyDiscAboveOneNumbersTheAlbumsTracksByDisc) {
    const std::string bytes = fileBytes(megabyte);
    add(sea("t1", "a9", bytes), bytes);
    // Goes to the catalogue only, without a download row: the disc count comes from the album's
    // tracks, downloaded or not. Since add() is bypassed, artist and album have to be given here.
    store.transaction([](SQLiteConnection& db) {
        test::CatalogueWriter(db).add(TrackRow{
            .id = "t2", .title = "Bay", .trackNo = 1, .discNo = 2, .artistID = "ar", .albumID = "al"});
    });

    fetch("t1");

    // t1 has no disc number of its own and is counted as disc 1.
    EXPECT_EQ(fileText(root / "Ann/Blue/1-03 Sea.flac"), bytes);
}

// Server ids never climb out of a URL segment or a file name, in the request, the partial or the
// collision suffix.
TEST_F(DownloadTransferTest, HostileTrackIdsStayOneSegmentAndOneFileName) {
    const std::string bytes = fileBytes(megabyte);
    add(sea("t1", "a9", bytes), bytes);
    add(sea("../../x y", "a9", bytes), bytes);

    fetch("t1");
    fetch("../../x y");

    EXPECT_EQ(server.requestsTo("/api/v1/stream/..%2F..%2Fx%20y").size(), 1u);
    EXPECT_EQ(partialOf("../../x y", "a9").parent_path(), storage.partialDirectory());
    // The suffix is cut to eight characters before it is escaped: "../../x " becomes
    // "%2E.%2F..%2Fx%20". Cutting afterwards could split an escape in two.
    EXPECT_EQ(names(root / "Ann/Blue"),
              (std::vector<std::string>{"03 Sea [%2E.%2F..%2Fx%20].flac", "03 Sea.flac", "cover.jpg"}));
}

TEST_F(DownloadTransferTest, TheCoverComesFromTheLargeImageAndAnExistingOneIsKept) {
    const std::string bytes = fileBytes(megabyte);
    // al2 has no artwork, and al3 has artwork but also a cover file in its folder, so the three
    // albums cover fetching, nothing to fetch and keeping.
    store.transaction([](SQLiteConnection& db) {
        test::CatalogueWriter writer(db);
        writer.add(test::AlbumRow{.id = "al2", .title = "Green", .artistID = "ar"});
        writer.add(test::AlbumRow{.id = "al3", .title = "Grey", .artworkID = "art-al3", .artistID = "ar"});
    });
    add(sea("t1", "a1", bytes), bytes);
    add(TrackRow{.id = "t2", .title = "Sea", .albumID = "al2", .assetID = "a2", .sizeBytes = megabyte},
        bytes);
    add(TrackRow{.id = "t3", .title = "Sea", .albumID = "al3", .assetID = "a3", .sizeBytes = megabyte},
        bytes);
    writeFile(root / "Ann/Grey/cover.jpg", "the user's own cover");

    fetch("t1");
    fetch("t2");
    fetch("t3");

    EXPECT_EQ(fileText(root / "Ann/Blue/cover.jpg"), ArtRoute::imageBytes("art-al", 640));
    // The smaller image is in the artwork store as well after the download, although only the
    // large one becomes cover.jpg.
    EXPECT_TRUE(fs::exists(*artwork.fileURL("art-al", 320)));
    EXPECT_EQ(names(root / "Ann/Green"), std::vector<std::string>{"Sea.flac"});
    EXPECT_EQ(fileText(root / "Ann/Grey/cover.jpg"), "the user's own cover");
}

TEST_F(DownloadTransferTest, ACutBodyKeepsWhatArrivedForTheNextAttempt) {
    const std::string bytes = fileBytes(3 * megabyte);
    add(sea("t1", "a9", bytes), bytes).once({.closeAfter = megabyte});

    EXPECT_THROW(fetch("t1"), TransportError);
    // What arrived before the cut is on disk to the last byte. The next request continues from
    // exactly this size.
    EXPECT_EQ(fileText(partialOf("t1", "a9")), bytes.substr(0, megabyte));

    fetch("t1");
    EXPECT_EQ(resumeHeaders("t1"), (std::vector<std::string>{"-|-", "bytes=1000000-|\"a9\""}));
    EXPECT_EQ(fileText(root / "Ann/Blue/03 Sea.flac"), bytes);
}

TEST_F(DownloadTransferTest, AStopMidBodyEndsWithCancellationAndKeepsTheBytes) {
    const std::string bytes = fileBytes(3 * megabyte);
    auto& route = add(sea("t1", "a9", bytes), bytes);
    route.once({.holdAfter = megabyte});
    std::stop_source stop;
    std::exception_ptr failure;

    std::jthread fetching([&] {
        try {
            transfer.fetch("t1", stop.get_token(), progress.report());
        } catch (...) {
            failure = std::current_exception();
        }
    });
    // Waits until the bytes have been counted, or the stop could come before there is anything to
    // keep.
    const bool reached = progress.awaitReceived(megabyte);
    stop.request_stop();
    fetching.join();
    // The body is let go only after the join, so the transfer must have ended through the stop and
    // not because more data came.
    route.release();

    ASSERT_TRUE(reached);
    EXPECT_THROW(std::rethrow_exception(failure), CancelledError);
    EXPECT_EQ(fileText(partialOf("t1", "a9")), bytes.substr(0, megabyte));
    EXPECT_FALSE(fs::exists(root / "Ann"));
}

// The library folder deleted while the body arrives takes the partial with it: that is no fault of the
// file, with the catalogue's size or without it.
TEST_F(DownloadTransferTest, APartialGoneWithItsLibraryFolderMakesTheFolderUnavailable) {
    const std::string bytes = fileBytes(3 * megabyte);
    for (const bool sized : {true, false}) {
        SCOPED_TRACE(sized);
        const std::string id = sized ? "t1" : "t2";
        auto& route = add(
            TrackRow{.id = id, .title = id, .assetID = "a9", .sizeBytes = sized ? 3 * megabyte : 0}, bytes);
        route.once({.holdAfter = megabyte});
        // The first round deletes the whole root, so the second needs a new one with its marker.
        storage.prepareRoot();
        std::exception_ptr failure;
        std::jthread fetching([&] {
            try {
                fetch(id);
            } catch (...) {
                failure = std::current_exception();
            }
        });
        // Without this wait the folder could vanish before the request is made, which would test
        // the check at the start instead.
        ASSERT_TRUE(route.waitUntilHeld());
        // On POSIX systems an open file can still be written after it is deleted, so the loss may
        // show only when the partial is next looked up by its path.
        fs::remove_all(root);
        route.release();
        fetching.join();

        EXPECT_EQ(
            errorThrownBy<StorageError>([&] { std::rethrow_exception(failure); }, StorageError::notManaged()),
            StorageError::rootUnavailable());
    }
}

// A stop while the cover is being fetched ends the transfer at once, the file filed without a cover.
TEST_F(DownloadTransferTest, AStopEndsTheWaitForTheCover) {
    const std::string bytes = fileBytes(megabyte);
    add(sea("t1", "a9", bytes), bytes);
    art.hold();
    std::stop_source stop;
    std::promise<void> ended;
    std::jthread fetching([&] {
        try {
            transfer.fetch("t1", stop.get_token(), progress.report());
        } catch (...) {
            // Unlike a stop in mid-body, this one must not throw: the track is already in place
            // and only the cover is missing.
            ADD_FAILURE() << "the transfer failed";
        }
        ended.set_value();
    });
    ASSERT_TRUE(art.waitUntilHeld(1));

    stop.request_stop();
    // Waits with a limit and while the artwork is still held, so the stop alone must end the
    // transfer. If it does not, releaseAll frees the thread and the test fails instead of hanging.
    const bool endedHeld = ended.get_future().wait_for(10s) == std::future_status::ready;
    art.releaseAll();
    fetching.join();

    EXPECT_TRUE(endedHeld);
    EXPECT_EQ(row("t1"), "done|Ann/Blue/03 Sea.flac|1000000|1000000");
    EXPECT_FALSE(fs::exists(root / "Ann/Blue/cover.jpg"));
}

// Bytes past the catalogue's size could only fail the size check: the transfer stops at the first of
// them instead of filling the disk (here the server would send two thirds and then hang).
TEST_F(DownloadTransferTest, ABodyLongerThanTheCatalogueSaysEndsAtOnce) {
    const std::string bytes = fileBytes(3 * megabyte);
    // The catalogue promises 1 MB and the body stalls after 2 MB. A transfer that read on to the
    // end would wait for bytes that do not come.
    add(TrackRow{.id = "t1", .title = "Sea", .assetID = "a9", .sizeBytes = megabyte}, bytes)
        .always({.stallAfter = 2 * megabyte});

    EXPECT_EQ(failureOf([&] { fetch("t1"); }), DownloadFailure::integrity());
    EXPECT_FALSE(fs::exists(partialOf("t1", "a9")));
}

} // namespace
} // namespace lyrelle
