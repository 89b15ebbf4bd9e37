/*
 * Runs whole uploads against the server double and checks what reached the server, what progress
 * was reported and how long the client meant to wait. An upload creates a record, sends the file
 * in PATCH chunks, then polls the status until it is terminal. The scenario table drives that path
 * with scripted refusals; the tests after it cover timeouts, a shrinking file, odd names and
 * paths, and cancellation. Sleepers are replaced wherever an upload gets under way, so delays are
 * recorded or stepped through instead of waited for.
 */
#include "AdminFixture.hpp"
#include "Base/Clock.hpp"
#include "Server/TransportError.hpp"
#include "Support/Eventually.hpp"
#include "Support/HeldSleeper.hpp"
#include "Support/TempDir.hpp"

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <thread>

namespace lyrelle {
namespace {

using namespace std::chrono_literals;
using test::AdminRoutes;
using test::Answer;
using test::apiErrorOf;

// Returns at once, keeping every duration asked for, in seconds. A runaway loop of sleeps ends as
// if cancelled, failing the test instead of hanging it.
class RecordingSleeper final : public Sleeper {
public:
    bool sleep(std::chrono::steady_clock::duration duration, std::stop_token stop) const override {
        const std::lock_guard lock(mutex_);
        sleeps_.push_back(std::chrono::duration<double>(duration).count());
        if (sleeps_.size() > 100) {
            ADD_FAILURE() << "sleeps without end";
            return false;
        }
        return !stop.stop_requested();
    }
    std::vector<double> sleeps() const {
        const std::lock_guard lock(mutex_);
        return sleeps_;
    }

private:
    mutable std::mutex mutex_;
    mutable std::vector<double> sleeps_;
};

// Gives the same bytes on every run. The top byte of the state is taken because the low one
// repeats every 256 steps, which would make all full 65536-byte chunks identical and hide one sent
// twice or in the wrong place.
std::string patternBytes(std::int64_t size) {
    std::string bytes(static_cast<std::size_t>(size), '\0');
    std::uint32_t state = 12345;
    for (char& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

// How many descriptors of this process have `file` open.
int openDescriptorsOf(const std::filesystem::path& file) {
    int count = 0;
    std::error_code error;
    // The links in this folder hold absolute, resolved paths and are compared as they stand, so
    // `file` has to be in that form. An entry that vanishes or cannot be read gives an empty path
    // and is not counted; if the folder itself cannot be opened the result is 0.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        std::error_code linkError;
        if (std::filesystem::read_symlink(entry.path(), linkError) == file) {
            ++count;
        }
    }
    return count;
}

// `receivedBytes` is a double so that a scenario can report a count no 64-bit integer holds, such
// as 1e30. The size is 200000 whatever the file.
std::string uploadJson(const char* status, double receivedBytes) {
    return Json{{"id", "up-1"},        {"filename", "song.flac"},
                {"sizeBytes", 200000}, {"receivedBytes", receivedBytes},
                {"status", status},    {"updatedAt", "2025-01-02T03:04:05Z"}}
        .dump();
}

class AdminUploadTest : public test::AdminFixture {
protected:
    // The temporary stream closes at the end of its statement, so the file is fully written before
    // the path is returned. An existing file is truncated, which lets each scenario reuse the
    // path.
    std::filesystem::path writeFile(std::int64_t size) {
        contents = patternBytes(size);
        std::ofstream(file, std::ios::binary) << contents;
        return file;
    }

    // The offsets of every chunk request, in order.
    std::vector<std::int64_t> chunkOffsets() const {
        std::vector<std::int64_t> offsets;
        for (const auto& request : server.requests()) {
            if (request.method == "PATCH") {
                offsets.push_back(std::stoll(request.query.substr(std::string("offset=").size())));
            }
        }
        return offsets;
    }

    test::TempDir folder;
    std::filesystem::path file = folder / "song.flac";
    std::string contents;
};

// One row of the table below, filled by position, so the field order matters. `chunks` is keyed by
// attempt, counted from 0 with retries included: a chunk sent a second time has a new number.
// `sleeps` lists back-off and poll waits together, in seconds.
struct Scenario {
    const char* name;
    std::int64_t size;
    std::int64_t chunkBytes;
    std::map<std::size_t, AdminRoutes::ChunkScript> chunks;
    std::vector<std::int64_t> offsets;
    std::vector<std::int64_t> progress;
    std::vector<double> sleeps;
    // When set, the upload fails with it; otherwise it ends "ready" with the file on the server.
    std::optional<APIError> error;
    // Answers the status reads in place of the double's state.
    std::optional<std::string> status = std::nullopt;
    std::vector<std::string> analysis = {"processing", "ready"};
    int handlerRuns = 0;
};

const APIError serverError = APIError::http(500, "boom", "Boom");

AdminRoutes::ChunkScript refused(Answer answer, bool keepBytes = false) {
    return {std::move(answer), keepBytes};
}

const std::vector<std::int64_t> fourChunks{0, 65536, 131072, 196608};
const std::vector<std::int64_t> fourProgress{65536, 131072, 196608, 200000};

// After a refused chunk the client asks the server how much it holds and goes on from there. In
// the 409 row the double keeps the second chunk despite refusing it, so the next offset is 131072
// and progress jumps from 65536 to 196608. A status of "error", or a count that is negative or
// beyond 64 bits, ends the upload with the chunk's own error. A 401 on both the chunk and the
// status runs the handler twice.
std::vector<Scenario> scenarios() {
    // A 503 is a connectivity failure too; unlike a dropped connection, libcurl never retries it on its own.
    const Answer lost = Answer::envelope(503, "down", "Down");
    // Chunk sizes of 1000, 0 and -5 are raised to 65536, and 20000000 is cut to 8388608, which
    // splits 9000000 bytes into 8388608 and 611392. A 503 is followed by a back-off that grows by
    // a second each time, while a 500 or 409 goes on without a sleep. Six failures in a row end
    // the upload, the last one without a sleep. The poll reads before it sleeps, so "processing"
    // then "ready" costs one wait of 0.4 seconds.
    return {
        {"empty file", 0, 1048576, {}, {}, {}, {0.4}, {}},
        {"one chunk", 100000, 1048576, {}, {0}, {100000}, {0.4}, {}},
        {"four chunks", 200000, 65536, {}, fourChunks, fourProgress, {0.4}, {}},
        {"chunkBytes 1000", 200000, 1000, {}, fourChunks, fourProgress, {0.4}, {}},
        {"chunkBytes 0", 200000, 0, {}, fourChunks, fourProgress, {0.4}, {}},
        {"chunkBytes -5", 200000, -5, {}, fourChunks, fourProgress, {0.4}, {}},
        {"chunkBytes 20000000", 9000000, 20000000, {}, {0, 8388608}, {8388608, 9000000}, {0.4}, {}},
        {"503 on the third chunk",
         200000,
         65536,
         {{2, refused(Answer::envelope(503, "down", "Down"))}},
         {0, 65536, 131072, 131072, 196608},
         fourProgress,
         {1, 0.4},
         {}},
        {"409 with the server ahead",
         200000,
         65536,
         {{1, refused(Answer::envelope(409, "offset_mismatch", "Ahead"), true)}},
         fourChunks,
         {65536, 196608, 200000},
         {0.4},
         {}},
        {"unreachable six times",
         100000,
         1048576,
         {{0, refused(lost)},
          {1, refused(lost)},
          {2, refused(lost)},
          {3, refused(lost)},
          {4, refused(lost)},
          {5, refused(lost)}},
         {0, 0, 0, 0, 0, 0},
         {},
         {1, 2, 3, 4, 5},
         APIError::offline()},
        {"refused six times",
         100000,
         1048576,
         {{0, refused(Answer::envelope(500, "boom", "Boom"))},
          {1, refused(Answer::envelope(500, "boom", "Boom"))},
          {2, refused(Answer::envelope(500, "boom", "Boom"))},
          {3, refused(Answer::envelope(500, "boom", "Boom"))},
          {4, refused(Answer::envelope(500, "boom", "Boom"))},
          {5, refused(Answer::envelope(500, "boom", "Boom"))}},
         {0, 0, 0, 0, 0, 0},
         {},
         {},
         serverError},
        {"five failures then success",
         100000,
         1048576,
         {{0, refused(lost)}, {1, refused(lost)}, {2, refused(lost)}, {3, refused(lost)}, {4, refused(lost)}},
         {0, 0, 0, 0, 0, 0},
         {100000},
         {1, 2, 3, 4, 5, 0.4},
         {}},
        {"401 on the chunk and on the status",
         100000,
         1048576,
         {{0, refused(Answer::envelope(401, "unauthenticated", "No"))}},
         {0},
         {},
         {},
         APIError::unauthenticated(),
         R"({"error":{"code":"unauthenticated"}})",
         {},
         2},
        {"status error with bytes missing",
         200000,
         65536,
         {{1, refused(Answer::envelope(500, "boom", "Boom"))}},
         {0, 65536},
         {65536},
         {},
         serverError,
         uploadJson("error", 65536)},
        {"status uploading with a negative count",
         200000,
         65536,
         {{0, refused(Answer::envelope(500, "boom", "Boom"))}},
         {0},
         {},
         {},
         serverError,
         uploadJson("uploading", -5)},
        {"status uploading with a count beyond 64 bits",
         200000,
         65536,
         {{0, refused(Answer::envelope(500, "boom", "Boom"))}},
         {0},
         {},
         {},
         serverError,
         uploadJson("uploading", 1e30)},
        {"analysis in three steps",
         100000,
         1048576,
         {},
         {0},
         {100000},
         {0.4, 0.4},
         {},
         std::nullopt,
         {"uploading", "processing", "duplicate"}},
    };
}

TEST_F(AdminUploadTest, SendsResumesAndGivesUpAsTheServerAnswers) {
    for (const Scenario& scenario : scenarios()) {
        SCOPED_TRACE(scenario.name);
        // The server is shared by the scenarios, so the requests of the previous one are dropped;
        // otherwise `at(0)` below would find an older create request.
        server.clearRequests();
        // A double of its own for each scenario: the upload is "up-1" and chunk attempts count from 0.
        AdminRoutes routes(server, auth);
        routes.setChunkBytes(scenario.chunkBytes);
        routes.setAnalysis(scenario.analysis);
        for (const auto& [attempt, script] : scenario.chunks) {
            routes.scriptChunk(attempt, script);
        }
        if (scenario.status) {
            const int status = scenario.error == APIError::unauthenticated() ? 401 : 200;
            routes.answerStatusReads(Answer::json(status, *scenario.status));
        }
        writeFile(scenario.size);
        handlerRuns = 0;
        RecordingSleeper sleeps;
        std::vector<std::int64_t> progress;
        const auto run = [&] {
            return api.upload(file,
                              [&](std::int64_t sent, std::int64_t size) {
                                  EXPECT_EQ(size, scenario.size);
                                  progress.push_back(sent);
                              },
                              {}, {.sleeper = &sleeps});
        };

        if (scenario.error) {
            EXPECT_EQ(apiErrorOf(run), *scenario.error);
        } else {
            const ServerUpload done = run();
            EXPECT_EQ(done.status, scenario.analysis.back());
            EXPECT_EQ(done.id, "up-1");
            EXPECT_EQ(routes.bytesOf("up-1"), contents); // byte for byte
        }
        const auto created = server.requestsTo("/api/v1/admin/uploads").at(0);
        EXPECT_EQ(json::parse(created.body), (Json{{"filename", "song.flac"}, {"size", scenario.size}}));
        EXPECT_EQ(chunkOffsets(), scenario.offsets);
        EXPECT_EQ(progress, scenario.progress);
        EXPECT_EQ(sleeps.sleeps(), scenario.sleeps);
        EXPECT_EQ(handlerRuns, scenario.handlerRuns);
        EXPECT_EQ(openDescriptorsOf(file), 0);
        for (const auto& request : server.requests()) {
            if (request.method == "PATCH") {
                EXPECT_EQ(request.header("Content-Type"), "application/octet-stream");
                EXPECT_EQ(request.header("X-CSRF-Token"), "csrf-admin");
                EXPECT_LE(request.body.size(), std::size_t{AdminAPI::maxChunkBytes});
            }
        }
    }
}

TEST_F(AdminUploadTest, AChunkThatTimesOutAfterTheServerTookItEndsInThePoll) {
    writeFile(100000);
    // The double keeps the bytes, then holds its answer past the client's timeout.
    admin.scriptChunk(0, {Answer::empty(204).delayed(60s), true});
    // Status answers are used up one at a time. The check after the timed-out chunk takes
    // "uploading" and finds all 100000 bytes there, so nothing is sent again, and the poll begins
    // with "ready".
    admin.setAnalysis({"uploading", "ready"});
    RecordingSleeper sleeps;
    const ServerUpload done = api.upload(file, {}, {}, {.chunkTimeout = 1s, .sleeper = &sleeps});
    EXPECT_EQ(done.status, "ready");
    EXPECT_EQ(chunkOffsets(), std::vector<std::int64_t>{0});
    EXPECT_EQ(sleeps.sleeps(), std::vector<double>{1}); // the back-off; no poll sleep after "uploading"
    EXPECT_EQ(admin.bytesOf("up-1"), contents);
}

// On a slow link a chunk takes longer than its timeout as a whole while its bytes keep moving: here
// the answer comes a byte at a time, for twice the timeout.
TEST_F(AdminUploadTest, AChunkWhoseBytesKeepMovingOutlivesItsTimeout) {
    writeFile(100000);
    // The body is 1 + 18 + 1 = 20 bytes at 100 ms each, about 2 seconds against a timeout of 1.
    // The spaces keep it valid JSON.
    admin.scriptChunk(0, {Answer::json(200, "{" + std::string(18, ' ') + "}").inPieces(1, 100ms), true});
    admin.setAnalysis({"ready"});
    RecordingSleeper sleeps;
    EXPECT_EQ(api.upload(file, {}, {}, {.chunkTimeout = 1s, .sleeper = &sleeps}).status, "ready");
    EXPECT_EQ(chunkOffsets(), std::vector<std::int64_t>{0});
    EXPECT_TRUE(sleeps.sleeps().empty()) << "no chunk failed";
    EXPECT_TRUE(connectivity.isOnline());
    EXPECT_EQ(admin.bytesOf("up-1"), contents);
}

TEST_F(AdminUploadTest, AFileThatShrinksIsSentUpToItsEnd) {
    writeFile(200000);
    admin.setChunkBytes(65536);
    // The record was created for 200000 bytes and only 100000 will arrive, so the finished status
    // is given by hand.
    admin.answerStatusReads(Answer::json(200, uploadJson("ready", 100000)));
    RecordingSleeper sleeps;
    std::vector<std::int64_t> progress;
    const ServerUpload done = api.upload(file,
                                         [&](std::int64_t sent, std::int64_t) {
                                             progress.push_back(sent);
                                             // Runs after the first chunk is accepted and before
                                             // the second is read: from offset 65536 there are
                                             // 100000 - 65536 = 34464 bytes left to send. On the
                                             // second call the size is already right.
                                             std::filesystem::resize_file(file, 100000);
                                         },
                                         {}, {.sleeper = &sleeps});
    EXPECT_EQ(done.status, "ready");
    EXPECT_EQ(chunkOffsets(), (std::vector<std::int64_t>{0, 65536}));
    EXPECT_EQ(progress, (std::vector<std::int64_t>{65536, 100000}));
    EXPECT_EQ(admin.bytesOf("up-1"), contents.substr(0, 100000));
}

TEST_F(AdminUploadTest, ANameThatIsNotUTF8IsSentWithReplacementCharacters) {
    // The lone byte E9 is not valid UTF-8, and the JSON library's default dump throws on such
    // text. The escape ends at the dot, which is no hex digit.
    const auto latin1 = folder / "caf\xe9.flac";
    std::ofstream(latin1, std::ios::binary) << "abc";
    RecordingSleeper sleeps;
    EXPECT_EQ(api.upload(latin1, {}, {}, {.sleeper = &sleeps}).status, "ready");
    const auto created = server.requestsTo("/api/v1/admin/uploads").at(0);
    EXPECT_EQ(json::parse(created.body)["filename"], "caf\uFFFD.flac");
}

TEST_F(AdminUploadTest, APathThatIsNotAReadableFileSendsNothing) {
    EXPECT_THROW(api.upload(folder / "missing.flac", {}), std::system_error);
    // Linux lets a directory be opened for reading, so this refusal cannot come from the open call
    // alone.
    EXPECT_THROW(api.upload(folder.path(), {}), std::system_error);
    ASSERT_EQ(::mkfifo((folder / "pipe.flac").c_str(), 0600), 0);
    EXPECT_THROW(api.upload(folder / "pipe.flac", {}), std::system_error); // would block in open
    // The file is checked before the upload is created, so no empty record is left on the server.
    EXPECT_EQ(server.requestCount(), 0u);
}

// Runs an upload on its own thread, keeping how it ended.
class UploadThread {
public:
    // `api` and the sleeper named in `options` are only referred to and must outlive this object;
    // the path and the options are copied.
    UploadThread(const AdminAPI& api, std::filesystem::path file, UploadOptions options)
        : thread_([&api, file, options, this](std::stop_token stop) {
              try {
                  api.upload(file, {}, stop, options);
              } catch (...) {
                  error_ = std::current_exception();
              }
          }) {}

    // Cancels the upload and answers the error it ended with.
    std::exception_ptr cancel() {
        // Joining first makes `error_` readable without a lock. It is null if the upload finished
        // normally, and a second call would throw because the thread is no longer joinable.
        thread_.request_stop();
        thread_.join();
        return error_;
    }

private:
    // Declared before the thread, so it exists when the thread starts and is destroyed only after
    // the thread has been joined.
    std::exception_ptr error_;
    std::jthread thread_;
};

TEST_F(AdminUploadTest, CancellingDuringAChunkEndsAtOnceAndClosesTheFile) {
    writeFile(100000);
    const auto gate = std::make_shared<test::Gate>();
    admin.scriptChunk(0, {Answer::empty(204).heldBeforeHead(gate), true});
    RecordingSleeper sleeps;
    UploadThread upload(api, file, {.sleeper = &sleeps});
    // Waits until the server is holding the chunk's answer, so the cancel is certain to strike in
    // mid-request, with the file open.
    ASSERT_TRUE(gate->waitForWaiters(1, 10s));
    EXPECT_EQ(openDescriptorsOf(file), 1);

    EXPECT_TRUE(isCancellation(upload.cancel()));
    gate->open();
    EXPECT_EQ(openDescriptorsOf(file), 0);
    EXPECT_EQ(server.requestsTo("/api/v1/admin/uploads/up-1").size(), 1u); // the chunk alone, no status read
    EXPECT_TRUE(sleeps.sleeps().empty());
}

TEST_F(AdminUploadTest, CancellingWhileWaitingForTheAnalysisEndsTheSleepAndClosesTheFile) {
    writeFile(100000);
    admin.setAnalysis({"processing"});
    FakeClock clock;
    test::HeldSleeper sleeper(clock);
    const auto start = clock.steadyNow();
    UploadThread upload(api, file, {.sleeper = &sleeper});
    sleeper.awaitSleep();
    // Letting the first sleep end moves the fake clock by its length, so the time elapsed below is
    // one poll interval, although a second sleep has begun.
    sleeper.release();
    sleeper.awaitSleep(); // the second poll's sleep
    EXPECT_EQ(clock.steadyNow() - start, std::chrono::milliseconds(400));

    EXPECT_TRUE(isCancellation(upload.cancel()));
    EXPECT_EQ(openDescriptorsOf(file), 0);
    EXPECT_EQ(sleeper.sleepCount(), 2);
    EXPECT_EQ(admin.uploadIDs(), std::vector<std::string>{"up-1"}); // the server's record stays
}

} // namespace
} // namespace lyrelle
