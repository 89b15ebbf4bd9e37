/*
 * Exercises a session's lyrics lookup and loudness analysis against a local store, a library
 * folder and a scripted server. The fixture opens one session, and its helpers write rows and
 * files straight into that session's store and folder, so a test sets up its state before calling
 * the session. Lyrics cases compare what two successive calls return, what stays cached and how
 * many requests reached the server. Loudness cases place downloads on disk, run the analysis with
 * a limit on the number of files, and read the rows it leaves, which are keyed by asset and not by
 * track.
 */
#include "Library/LibraryStore.hpp"
#include "Session/SessionWorld.hpp"
#include "Support/AudioFixtures.hpp"
#include "Support/Eventually.hpp"
#include "Support/LoudnessOracle.hpp"
#include "Support/TableRows.hpp"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <stop_token>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace lyrelle {
namespace {

namespace fs = std::filesystem;
using test::Rows;

// The wildcard also takes in the rest of the path, such as "l3/lyrics", so the exact path has to
// be checked from the recorded requests.
constexpr std::string_view lyricsRoute = "/api/v1/library/tracks/*";

// Every state gets one line, from 0 to 900, even when its text is empty, so comparing whole lyrics
// also covers the language and the timing.
Lyrics lyricsIn(std::string state, std::string line) {
    return Lyrics{
        .state = std::move(state), .language = "fr", .lines = {LyricLine{.t = 0, .e = 900, .text = line}}};
}

std::string json(const Lyrics& lyrics) {
    return lyrics.toJson().dump();
}

class LyricsLoudnessTest : public ::testing::Test, protected test::SessionWorld {
protected:
    LyricsLoudnessTest() { open(); }

    // Nullopt means that no copy is cached, which the cases tell apart from a cached copy whose
    // state is "empty".
    std::optional<std::string> storedState(const std::string& trackID) {
        const auto stored = session->store().cachedLyrics(trackID);
        return stored ? std::optional(stored->state) : std::nullopt;
    }

    // A downloaded track of album al0 in a folder of its own; `file` (none: no file) is copied to its
    // place.
    void addDownload(const std::string& trackID, const std::string& assetID,
                     const std::optional<fs::path>& file, const std::string& extension = "flac") {
        const std::string path = "Ann/" + trackID + "/01." + extension;
        add(test::TrackRow{.id = trackID,
                           .title = trackID,
                           .artistID = "ar0",
                           .albumID = "al0",
                           .assetID = assetID,
                           .sizeBytes = 1000},
            test::DownloadRow{trackID, "done", path, assetID});
        // Without a file not even the folder is made: the row says "done" while nothing is on
        // disk, and a test that supplies the file later must create its folder first.
        if (file) {
            fs::create_directories((session->storage().root() / path).parent_path());
            fs::copy_file(*file, session->storage().root() / path);
        }
    }

    // The measured assets.
    Rows measuredAssets() {
        return test::tableRows(session->store(), "SELECT asset_id FROM loudness ORDER BY asset_id");
    }

    void expectMeasurement(const std::string& assetID, double lufs, double peak) {
        const auto measured = session->store().loudness(assetID);
        // Stops this helper before the empty optional is dereferenced; the calling test itself
        // goes on.
        ASSERT_TRUE(measured) << assetID;
        EXPECT_NEAR(measured->lufs, lufs, 0.1) << assetID;
        EXPECT_NEAR(measured->peak, peak, 1e-6) << assetID;
    }
};

// Two calls per case show what the first one left behind. A fetched "ready" answer is cached, so
// the second call makes no request (1 in all); "empty" is cached but asked for again (2);
// "pending" is returned without being cached (2). On an error or a null answer the cached copy is
// returned and kept.
TEST_F(LyricsLoudnessTest, LyricsComeFromTheStoreUnlessTheServerMayHaveBetter) {
    const Lyrics ready = lyricsIn("ready", "Bonjour");
    const Lyrics empty = lyricsIn("empty", "");
    const Lyrics pending = lyricsIn("pending", "");
    const struct {
        const char* name;
        std::optional<Lyrics> stored;
        bool online;
        std::optional<test::Answer> answer;
        std::optional<std::string> returned; // the state given back
        std::optional<std::string> storedAfter;
        std::size_t requests; // over two calls
    } cases[] = {
        {"offline without a copy", std::nullopt, false, std::nullopt, std::nullopt, std::nullopt, 0},
        {"offline with a copy", empty, false, std::nullopt, "empty", "empty", 0},
        {"a ready copy", ready, true, std::nullopt, "ready", "ready", 0},
        {"the server is ready", std::nullopt, true, test::Answer::json(200, json(ready)), "ready", "ready",
         1},
        {"the server has none, again", empty, true, test::Answer::json(200, json(empty)), "empty", "empty",
         2},
        {"the server is still working", std::nullopt, true, test::Answer::json(200, json(pending)), "pending",
         std::nullopt, 2},
        {"a server error", empty, true, test::Answer::envelope(500, "internal", "boom"), "empty", "empty", 2},
        {"a null answer", empty, true, test::Answer::json(200, "null"), "empty", "empty", 2},
        {"an answer that is no lyrics", std::nullopt, true, test::Answer::json(200, R"({"state":3})"),
         std::nullopt, std::nullopt, 2},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh id per case keeps lyrics cached by an earlier case from answering a later one.
        const std::string id = "l" + std::to_string(n++);
        if (c.stored) {
            session->store().cacheLyrics(id, *c.stored);
        }
        connectivity.setForcedOffline(!c.online);
        server.on("GET", std::string(lyricsRoute), c.answer.value_or(test::Answer::envelope(404, "x", "x")));
        // The request log spans cases, so it is emptied before the two calls that are counted.
        server.clearRequests();

        const auto first = session->lyrics(Track{.id = id});
        const auto second = session->lyrics(Track{.id = id});

        EXPECT_EQ(first ? std::optional(first->state) : std::nullopt, c.returned);
        EXPECT_EQ(first, second);
        if (c.answer && c.returned == "ready") {
            EXPECT_EQ(first, ready);
        }
        EXPECT_EQ(storedState(id), c.storedAfter);
        EXPECT_EQ(server.requests().size(), c.requests);
        for (const auto& request : server.requests()) {
            EXPECT_EQ(request.path, "/api/v1/library/tracks/" + id + "/lyrics");
        }
    }

    // A file opened from disk keeps to the store.
    server.clearRequests();
    // Being online makes the empty request log meaningful: the lookup stays local because of the
    // track, not because of the connection.
    connectivity.setForcedOffline(false);
    EXPECT_EQ(session->lyrics(Track{.id = "file:/tmp/a.flac", .externalFileURL = "/tmp/a.flac"}),
              std::nullopt);
    EXPECT_TRUE(server.requests().empty());
}

// Sines whose BS.1770 loudness the reference meter gives; an undecodable file; a missing file that
// comes back; an asset shared by two tracks, the second of which would measure differently.
TEST_F(LyricsLoudnessTest, MeasuresEachDownloadedAssetOnce) {
    const auto flac = test::sharedAudioFixture(
        {.format = test::FixtureFormat::flac16, .frames = 3 * 44100, .signal = test::FixtureSignal::sine});
    const auto wav = test::sharedAudioFixture({.format = test::FixtureFormat::wav16,
                                               .sampleRate = 48000,
                                               .channels = 1,
                                               .frames = 2 * 48000,
                                               .signal = test::FixtureSignal::sine});
    writeFile(base / "garbage.flac", "these bytes are no audio at all");
    add(test::ArtistRow{"ar0", "Ann"}, test::AlbumRow{.id = "al0", .title = "Blue", .artistID = "ar0"});
    addDownload("t-missing", "a-missing", std::nullopt);
    addDownload("t-flac", "a-flac", flac.path);
    addDownload("t-wav", "a-wav", wav.path, "wav");
    addDownload("t-garbage", "a-garbage", base / "garbage.flac");
    // Were this garbage file measured for "a-flac", the row would hold the -14 and 1 of an
    // undecodable file instead of the sine's values.
    addDownload("t-shared", "a-flac", base / "garbage.flac");

    // The missing file comes first and fills the limit: nothing is measured.
    session->analyzeLoudness(1);
    EXPECT_EQ(measuredAssets(), Rows{});

    session->analyzeLoudness(10);
    const auto flacTruth = test::oracleLoudness(flac.samples, 44100);
    const auto wavTruth = test::oracleLoudness(wav.samples, 48000);
    // Both values are optional and are dereferenced below.
    ASSERT_TRUE(flacTruth.lufs && wavTruth.lufs);
    // A missing file leaves no row, so a later run can still measure it, whereas an undecodable
    // one gets a row.
    EXPECT_EQ(measuredAssets(), (Rows{"a-flac", "a-garbage", "a-wav"}));
    expectMeasurement("a-flac", *flacTruth.lufs, flacTruth.peak);
    expectMeasurement("a-wav", *wavTruth.lufs, wavTruth.peak);
    EXPECT_EQ(session->store().loudness("a-garbage"), (LibraryStore::LoudnessMeasurement{-14, 1}));

    // A file that could not be measured plays 0.3 dB below full scale.
    const auto garbage = session->store().track("t-garbage");
    ASSERT_TRUE(garbage);
    // The fallback peak of 1 is 0 dB, so a gain of -0.3 dB puts that peak at -0.3 dB.
    EXPECT_NEAR(session->resolveSource(*garbage, true).gainDB, -0.3, 1e-4);

    fs::create_directories(session->storage().root() / "Ann/t-missing");
    // WAV bytes under a .flac name: the expected loudness is the WAV's, so the measurement must go
    // by the content and not by the extension.
    fs::copy_file(wav.path, session->storage().root() / "Ann/t-missing/01.flac");
    session->analyzeLoudness(10);
    EXPECT_EQ(measuredAssets(), (Rows{"a-flac", "a-garbage", "a-missing", "a-wav"}));
    expectMeasurement("a-missing", *wavTruth.lufs, wavTruth.peak);
}

// The first file is a pipe that the test holds open, so the analysis is known to be measuring it
// when the caller cancels: that file gets its row, the others are left for later.
TEST_F(LyricsLoudnessTest, CancellingLetsTheCurrentFileFinish) {
    const auto flac = test::sharedAudioFixture({.frames = 44100, .signal = test::FixtureSignal::sine});
    add(test::ArtistRow{"ar0", "Ann"}, test::AlbumRow{.id = "al0", .title = "Blue", .artistID = "ar0"});
    addDownload("t-pipe", "a-pipe", std::nullopt);
    addDownload("t-one", "a-one", flac.path);
    // Both regular files are decodable and the limit of 10 covers all three downloads, so only the
    // cancellation can explain their missing rows.
    addDownload("t-two", "a-two", flac.path);
    const fs::path pipe = session->storage().root() / "Ann/t-pipe/01.flac";
    fs::create_directories(pipe.parent_path());
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);

    std::stop_source cancel;
    // Until the join, checks must not return early: destroying a std::thread that is still
    // joinable terminates the program.
    std::thread analysis([&] { session->analyzeLoudness(10, cancel.get_token()); });
    int writer = -1;
    // Opening a pipe without waiting succeeds once its reader, the measurement, has it open.
    EXPECT_TRUE(test::eventually(
        [&] { return (writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) >= 0; },
        test::realTimeLimit));
    // The stop comes before the close because the open writer keeps the reader from seeing the end
    // of the pipe. Closing first could let the analysis finish this file and start the next one
    // before it is cancelled.
    cancel.request_stop();
    ::close(writer);
    analysis.join();

    EXPECT_EQ(measuredAssets(), Rows{"a-pipe"});
    // Nothing was written to the pipe, so the reader meets an empty file and records the same
    // fallback as for undecodable audio.
    EXPECT_EQ(session->store().loudness("a-pipe"), (LibraryStore::LoudnessMeasurement{-14, 1}));
}

} // namespace
} // namespace lyrelle
