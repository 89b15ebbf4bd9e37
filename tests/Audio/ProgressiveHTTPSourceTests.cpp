/*
 * Runs a streaming byte source against an in-process HTTP server double and checks what it serves,
 * requests and leaves on disk. Reads come from the test or a reader thread while the source
 * fetches in the background into a cache file, so the tests wait for states rather than for fixed
 * times. The route scripts the server's answers: once() for the next one, always() for those
 * after. Back-off pauses go to a fake sleeper and stall times to a fake clock, which keeps long
 * waits out of the run. The fixture tracks its sources weakly and waits for them to end before its
 * members go.
 */
#include "Audio/ProgressiveHTTPSource.hpp"
#include "Base/Clock.hpp"
#include "Base/Sha256.hpp"
#include "Server/APIError.hpp"
#include "ServerDouble/ServerDouble.hpp"
#include "ServerDouble/StreamRoute.hpp"
#include "Support/Eventually.hpp"
#include "Support/TempDir.hpp"

#include <atomic>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <random>
#include <sys/stat.h>
#include <thread>

namespace lyrelle {
namespace {

using namespace std::chrono_literals;
using test::ServerDouble;
using test::StreamRoute;
using Behaviour = StreamRoute::Behaviour;

// The quotes belong to the value, as HTTP entity tags are quoted. The same string is the server's
// tag and the one sent in If-Range.
const std::string etag = "\"v1\"";

// Fills the buffer from a linear congruential generator with a fixed start, so equal sizes give
// equal bytes and a short fixture is a prefix of a longer one. The top eight bits are taken
// because the low bits of such a generator repeat after short cycles. Varied content matters: in a
// constant file, bytes stored at a wrong offset would still compare equal.
std::string fixtureBytes(std::size_t size) {
    std::string bytes(size, '\0');
    std::uint32_t state = 12345;
    for (auto& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = char(state >> 24);
    }
    return bytes;
}

// The long limit costs time only when the condition never comes true, so it can be generous for
// slow machines.
template <class Condition> bool eventually(Condition condition, std::chrono::milliseconds limit = 30s) {
    return test::eventually(condition, limit);
}

// Advances by what read() returned, which may be less than asked for. The last call still asks for
// 65,536 bytes, so this relies on read() stopping at length(). On a 0 it gives up, and the rest of
// the string stays zero, so the caller's comparison fails instead of the loop running forever.
std::string readAll(ByteSource& source) {
    std::string bytes(std::size_t(source.length()), '\0');
    std::int64_t offset = 0;
    while (offset < source.length()) {
        const auto got = source.read(offset, reinterpret_cast<std::uint8_t*>(bytes.data()) + offset, 65536);
        if (got == 0) {
            break;
        }
        offset += got;
    }
    return bytes;
}

// Makes a single read() call and trims the string to what came, so the result can be shorter than
// `count`, and is empty at the end of the file. A SourceError passes through to the caller.
std::string readAt(ByteSource& source, std::int64_t offset, std::int64_t count) {
    std::string bytes(std::size_t(count), '\0');
    bytes.resize(std::size_t(source.read(offset, reinterpret_cast<std::uint8_t*>(bytes.data()), count)));
    return bytes;
}

// Turns the expected SourceError into a value that can be compared. If the read succeeds, the
// runtime_error fails the test when thrown in a test body; on a reader thread nothing catches it
// and the program ends.
SourceError readError(ByteSource& source, std::int64_t offset) {
    try {
        readAt(source, offset, 100);
    } catch (const SourceError& error) {
        return error;
    }
    throw std::runtime_error("the read succeeded");
}

// Records back-off pauses instead of waiting them out, and lets a test act at the n-th one.
struct FakeSleeper {
    // Guards both fields below, as the source's fetch calls pause() while the test thread sets the
    // callback or reads the list.
    std::mutex mutex;
    std::vector<std::chrono::milliseconds> pauses;
    // Receives the number of pauses so far, the current one included, so the first call gets 1.
    std::function<void(std::size_t pauses)> afterPause;

    void pause(std::chrono::milliseconds length) {
        std::function<void(std::size_t)> after;
        std::size_t count = 0;
        {
            std::lock_guard lock(mutex);
            pauses.push_back(length);
            // The callback is copied under the lock and called after its release. Called under it,
            // a callback that used recorded() or clear() would deadlock on this non-recursive
            // mutex.
            after = afterPause;
            count = pauses.size();
        }
        if (after) {
            after(count);
        }
    }
    void setAfterPause(std::function<void(std::size_t)> after) {
        std::lock_guard lock(mutex);
        afterPause = std::move(after);
    }
    std::vector<std::chrono::milliseconds> recorded() {
        std::lock_guard lock(mutex);
        return pauses;
    }
    // Drops the callback too: the one set by readUntilPause refers to a source of the previous
    // round, which may no longer exist.
    void clear() {
        std::lock_guard lock(mutex);
        pauses.clear();
        afterPause = nullptr;
    }
};

class ProgressiveHTTPSourceTest : public ::testing::Test {
protected:
    ~ProgressiveHTTPSourceTest() override {
        // Every fetch thread ends before the folder goes.
        for (const auto& weak : made) {
            if (const auto source = weak.lock()) {
                source->cancel();
            }
        }
        // Expiry means the last owner has let the source go. The members are destroyed only after
        // this body, so waiting here keeps onOffline, which captures `this`, from running on a
        // dead fixture.
        for (const auto& weak : made) {
            EXPECT_TRUE(eventually([&] { return weak.expired(); }));
        }
    }

    // Replaces an earlier route together with the answers scripted on it. Call it before touching
    // `route`, which is empty until then. The path and the id join into the address that
    // settings() requests.
    void serve(std::string bytes) { route.emplace(server, "/api/v1/stream/", "t1", std::move(bytes), etag); }

    // Gives the common settings, which a test then adjusts. Neither a checksum nor a clock is set
    // here, so the tests that need one add it.
    ProgressiveHTTPSource::Settings settings(std::int64_t length) {
        ProgressiveHTTPSource::Settings result;
        result.length = length;
        result.files = files;
        result.etag = etag;
        result.onOffline = [this] { ++offlineCalls; };
        // The address is built now and captured by value, so making a request later does not reach
        // back into the fixture.
        result.makeRequest = [url = server.baseURL() + "api/v1/stream/t1"] {
            HttpRequest request;
            request.url = url;
            return request;
        };
        // Captures a copy of the shared pointer, so the sleeper lives as long as the settings that
        // use it.
        result.sleeper = [sleeper = sleeper](std::chrono::milliseconds pause) { sleeper->pause(pause); };
        return result;
    }

    // Records a weak pointer only: a strong one would keep the source alive and the tests that
    // wait for it to expire would never finish. When construction throws, nothing is recorded.
    std::shared_ptr<ProgressiveHTTPSource> make(ProgressiveHTTPSource::Settings settings) {
        auto source = ProgressiveHTTPSource::make(std::move(settings));
        made.push_back(source);
        return source;
    }

    // Lists the Range header of each request to the track since the last clearRequests(), with
    // "none" standing for a request that had no such header.
    std::vector<std::string> ranges() const {
        std::vector<std::string> result;
        for (const auto& request : server.requestsTo("/api/v1/stream/t1")) {
            result.push_back(request.header("Range").value_or("none"));
        }
        return result;
    }

    // Each stream is a temporary that is closed at the end of its statement, so both files are
    // fully written before a source opens them.
    void writeCacheFiles(const std::string& cache, const std::string& rangesJSON) const {
        std::ofstream(files.cache, std::ios::binary).write(cache.data(), std::streamsize(cache.size()));
        std::ofstream(files.ranges) << rangesJSON;
    }

    bool exists(const std::filesystem::path& path) const { return std::filesystem::exists(path); }

    ServerDouble server;
    // Declared after `server`, to which it refers, so it is destroyed first.
    std::optional<StreamRoute> route;
    test::TempDir folder;
    // Built from `folder`, so it has to stay declared after it: members are initialised in
    // declaration order.
    ProgressiveHTTPSource::Files files{folder / "t1.audio", folder / "t1.ranges", folder / "t1.done"};
    // Atomic because the source may report a failure from its fetch while the test thread reads or
    // resets the count.
    std::atomic<int> offlineCalls = 0;
    std::shared_ptr<FakeSleeper> sleeper = std::make_shared<FakeSleeper>();
    std::vector<std::weak_ptr<ProgressiveHTTPSource>> made;
};

TEST_F(ProgressiveHTTPSourceTest, FetchesTheWholeFileVerifiesItAndMarksItDone) {
    const std::string bytes = fixtureBytes(1'000'000);
    serve(bytes);
    route->always({.pieceBytes = 65536});
    auto wanted = settings(std::int64_t(bytes.size()));
    // The lambda is called at once: it writes the reference file and returns its path, since the
    // checksum is taken from a file. The stream is already closed when the path comes back.
    wanted.expectedSHA = sha256(([&] {
        std::ofstream(folder / "reference", std::ios::binary)
            .write(bytes.data(), std::streamsize(bytes.size()));
        return folder / "reference";
    })());
    const auto source = make(wanted);

    EXPECT_FALSE(source->isLocal());
    EXPECT_EQ(readAll(*source), bytes);
    // Having read the last byte does not mean that the checksum and the file changes are finished,
    // so this waits for both signs before looking at the disk.
    ASSERT_TRUE(eventually([&] { return source->isComplete() && exists(files.done); }));
    EXPECT_EQ(source->bufferedFraction(), 1.0);
    EXPECT_TRUE(exists(files.done));
    EXPECT_FALSE(exists(files.ranges));
    struct stat status {};
    ASSERT_EQ(::stat(files.cache.c_str(), &status), 0);
    // The mask drops the file-type bits; 0600 lets only the owner read and write the cache.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    const auto requests = server.requestsTo("/api/v1/stream/t1");
    ASSERT_EQ(requests.size(), 1u);
    // HTTP ranges include both ends, so 1,000,000 bytes end at 999,999.
    EXPECT_EQ(requests[0].header("Range"), "bytes=0-999999");
    EXPECT_EQ(requests[0].header("If-Range"), etag);
    // A read that crosses the end is cut to the 10 bytes left, and one that starts at the end
    // gives none.
    EXPECT_EQ(readAt(*source, 999'990, 100), bytes.substr(999'990));
    EXPECT_EQ(readAt(*source, 1'000'000, 100), "");
}

TEST_F(ProgressiveHTTPSourceTest, RestoresReceivedRangesFromTheRangesFile) {
    const std::string bytes = fixtureBytes(1'000'000);
    serve(bytes);
    std::string cache(bytes.size(), '\0');
    std::copy_n(bytes.begin(), 1000, cache.begin());
    // Pairs on disk are start and exclusive end: [0,1000] covers bytes 0 to 999, so the request
    // below starts at 1000. The rest of the cache is zeros at full length, which would show up in
    // the comparison if it were served as received.
    writeCacheFiles(cache, "[[0,1000]]");

    const auto source = make(settings(std::int64_t(bytes.size())));

    EXPECT_EQ(readAll(*source), bytes);
    ASSERT_TRUE(eventually([&] { return source->isComplete() && exists(files.done); }));
    EXPECT_EQ(ranges(), std::vector<std::string>{"bytes=1000-999999"});
}

TEST_F(ProgressiveHTTPSourceTest, RangesFileOnlyGivesWhatItCanProve) {
    const std::string bytes = fixtureBytes(1000);
    struct Case {
        std::string cacheFile;
        std::string rangesFile;
        std::string firstRange;
    };
    // In the first row [0,10] counts, while the lone [20] and the pair that runs past 1000 bytes
    // do not, so the fetch starts at 10 and goes to the end. In the second, a string inside one
    // pair voids the whole list, even its good first pair.
    const std::vector<Case> cases = {
        {bytes, "[[0,10],[20],[-5,3],[30,99999999999]]", "bytes=10-999"},
        {bytes, R"([[0,10],["20",30]])", "bytes=0-999"},
        {bytes, "{\"a\":1}", "bytes=0-999"},
        {bytes, "not json", "bytes=0-999"},
        // A cache file of another size is not trusted, whatever the ranges file says.
        {bytes.substr(0, 500), "[[0,500]]", "bytes=0-999"},
        {bytes + "tail", "[[0,1000]]", "bytes=0-999"},
    };
    serve(bytes);
    for (const auto& [cacheFile, rangesFile, firstRange] : cases) {
        server.clearRequests();
        writeCacheFiles(cacheFile, rangesFile);
        const auto source = make(settings(1000));
        EXPECT_EQ(readAll(*source), bytes) << rangesFile;
        ASSERT_TRUE(eventually([&] { return source->isComplete() && exists(files.done); }));
        EXPECT_EQ(ranges().front(), firstRange) << rangesFile;
        EXPECT_EQ(std::filesystem::file_size(files.cache), 1000u);
        source->cancel();
        // Left in place, this marker would already satisfy half of the next round's wait before
        // its fetch had finished.
        std::filesystem::remove(files.done);
    }
}

// The first request stops sending after 1,000,000 bytes, as a slow server would. A read that jumps
// far beyond replaces it at once rather than waiting for its next byte.
TEST_F(ProgressiveHTTPSourceTest, FarJumpRestartsTheRequestAndTheFillResumesFromTheStart) {
    const std::string bytes = fixtureBytes(4'000'000);
    serve(bytes);
    route->once({.stallAfter = 1'000'000});
    const auto source = make(settings(std::int64_t(bytes.size())));

    EXPECT_EQ(readAt(*source, 0, 1'000'000), bytes.substr(0, 1'000'000));
    // This read starts 1,000,000 bytes past the stall point, far enough to replace the request; in
    // the next test 200,000 bytes is near enough to wait.
    EXPECT_EQ(readAt(*source, 2'000'000, 1000), bytes.substr(2'000'000, 1000));
    // No read waits any more: the fetch runs to the end, then fills the gap left before the jump.
    ASSERT_TRUE(eventually([&] { return source->isComplete() && exists(files.done); }));
    EXPECT_EQ(readAll(*source), bytes);

    // The first request asks for the whole file, the second runs from the jump to the end, and the
    // third stops at 1,999,999, just before the bytes already held.
    EXPECT_EQ(ranges(), (std::vector<std::string>{"bytes=0-3999999", "bytes=2000000-3999999",
                                                  "bytes=1000000-1999999"}));
    EXPECT_EQ(offlineCalls, 0) << "the stalled request was replaced, not left to time out";
    EXPECT_TRUE(sleeper->recorded().empty());
}

// The first request waits after 1,000,000 bytes until the test lets it go on: a read 200,000 bytes
// ahead waits for it instead of replacing it.
TEST_F(ProgressiveHTTPSourceTest, NearJumpWaitsForTheRunningRequest) {
    const std::string bytes = fixtureBytes(4'000'000);
    serve(bytes);
    const auto gate = std::make_shared<test::Gate>();
    route->once({.holdAfter = 1'000'000, .gate = gate});
    const auto source = make(settings(std::int64_t(bytes.size())));
    EXPECT_EQ(readAt(*source, 0, 1'000'000), bytes.substr(0, 1'000'000));

    // Written by the reader thread and compared only after join(), which orders the two accesses.
    std::string near;
    std::thread reader([&] { near = readAt(*source, 1'200'000, 1000); });
    // Opening the gate before the read waits could let its bytes arrive first, and the test would
    // no longer show that a near read leaves the running request alone.
    ASSERT_TRUE(eventually([&] { return source->isReadWaiting(); }));
    gate->open();
    reader.join();
    EXPECT_EQ(near, bytes.substr(1'200'000, 1000));
    ASSERT_TRUE(eventually([&] { return source->isComplete() && exists(files.done); }));
    EXPECT_EQ(ranges(), std::vector<std::string>{"bytes=0-3999999"}) << "nothing replaced the request";
}

TEST_F(ProgressiveHTTPSourceTest, StatusesEndOrRetryTheFetch) {
    const std::string bytes = fixtureBytes(200'000);
    struct Case {
        std::string name;
        Behaviour answer;
        std::optional<SourceError> failure; // none: the fetch retries and completes
    };
    // The second request asks for bytes 50000-199999 of 200,000. A start of 60,000, a total of
    // 300,000 or an end of 250,000 contradicts that, and the source reports each as 409 although
    // the server never sent that status. Gateway errors and a cut connection are retried instead.
    const std::vector<Case> cases = {
        {"404", {.status = 404}, SourceError::unavailable(404)},
        {"416", {.status = 416}, SourceError::unavailable(416)},
        {"200 ignoring the range", {.ignoreRange = true}, SourceError::unavailable(409)},
        {"401", {.status = 401}, SourceError::unauthenticated()},
        {"206 for another start",
         {.contentRange = "bytes 60000-199999/200000"},
         SourceError::unavailable(409)},
        {"206 of another file", {.contentRange = "bytes 50000-199999/300000"}, SourceError::unavailable(409)},
        {"206 past the request",
         {.contentRange = "bytes 50000-250000/200000"},
         SourceError::unavailable(409)},
        {"206 without Content-Range", {.contentRange = ""}, SourceError::unavailable(409)},
        {"502", {.status = 502}, std::nullopt},
        {"503", {.status = 503}, std::nullopt},
        {"504", {.status = 504}, std::nullopt},
        {"closed mid-body", {.closeAfter = 1000}, std::nullopt},
    };
    for (const auto& [name, answer, failure] : cases) {
        SCOPED_TRACE(name);
        // With the cache file gone, a ranges file written by the last round's cancel() proves
        // nothing, so each round starts again at byte 0.
        std::filesystem::remove(files.cache);
        std::filesystem::remove(files.done);
        offlineCalls = 0;
        sleeper->clear();
        server.clearRequests();
        serve(bytes);
        // The first 50,000 bytes arrive; the next request gets the scripted answer.
        route->once({.closeAfter = 50'000});
        route->once(answer);
        auto source = make(settings(std::int64_t(bytes.size())));
        EXPECT_EQ(readAt(*source, 0, 50'000), bytes.substr(0, 50'000));

        if (failure) {
            EXPECT_EQ(readError(*source, 150'000), *failure);
            // One request was cut and one refused; a third would mean that a final answer had been
            // retried.
            EXPECT_EQ(ranges().size(), 2u) << ::testing::PrintToString(ranges());
            // Bytes that came before the failure stay readable after it.
            EXPECT_EQ(readAt(*source, 0, 50'000), bytes.substr(0, 50'000));
            EXPECT_FALSE(exists(files.done));
        } else {
            EXPECT_EQ(readAll(*source), bytes);
            ASSERT_TRUE(eventually([&] { return source->isComplete() && exists(files.done); }));
        }
        // Only the first failure of the run calls onOffline: the close mid-body started the run.
        EXPECT_EQ(offlineCalls, 1);
        source->cancel();
        // Once the test's own reference is dropped, expiry shows that the fetch has let go as
        // well. Without this wait, an old fetch could still be working on the files that the next
        // round removes and reuses.
        const std::weak_ptr<ProgressiveHTTPSource> weak = source;
        source.reset();
        ASSERT_TRUE(eventually([&] { return weak.expired(); }));
    }
}

TEST_F(ProgressiveHTTPSourceTest, ReplacedFileOnTheServerEndsTheFetch) {
    // The server's file changed: If-Range no longer matches, so the whole new file comes with 200.
    serve(fixtureBytes(1000));
    auto stale = settings(1000);
    // The tag differs from the route's, which stands for a file replaced since the source last saw
    // it.
    stale.etag = "\"v0\"";
    const auto source = make(stale);
    EXPECT_EQ(readError(*source, 0), SourceError::unavailable(409));
    EXPECT_EQ(server.requestsTo("/api/v1/stream/t1").at(0).header("If-Range"), "\"v0\"");
}

TEST_F(ProgressiveHTTPSourceTest, RequestFunctionFailures) {
    serve(fixtureBytes(1000));
    auto unauthenticated = settings(1000);
    unauthenticated.makeRequest = []() -> HttpRequest { throw APIError::unauthenticated(); };
    // The temporary shared pointer lives until the end of the full expression, so the source
    // outlasts the read made on it.
    EXPECT_EQ(readError(*make(unauthenticated), 0), SourceError::unauthenticated());
    // A missing session ends the fetch but is no network failure, so the offline callback stays
    // silent.
    EXPECT_EQ(offlineCalls, 0);

    auto offlineOnce = settings(1000);
    // The counter sits behind a shared pointer because std::function may copy the lambda, and each
    // copy has to count the same calls.
    auto calls = std::make_shared<std::atomic<int>>(0);
    offlineOnce.makeRequest = [calls, plain = offlineOnce.makeRequest] {
        if (++*calls == 1) {
            throw APIError::offline();
        }
        return plain();
    };
    EXPECT_EQ(readAt(*make(offlineOnce), 0, 1000), fixtureBytes(1000));
    EXPECT_EQ(offlineCalls, 1);
}

// Starts a reader of `offset` that waits for its bytes, lets the first answer go once the reader
// waits, and interrupts the reader at the `pauses`-th back-off pause: the error it ended with.
SourceError readUntilPause(ProgressiveHTTPSource& source, test::Gate& firstAnswer, FakeSleeper& sleeper,
                           std::size_t pauses) {
    // Set before the gate opens, so that no pause can pass before the callback is in place. It
    // refers to `source` by reference, so the source has to live until the callback is cleared or
    // replaced.
    sleeper.setAfterPause([&source, pauses](std::size_t count) {
        if (count == pauses) {
            source.interruptReads();
        }
    });
    std::optional<SourceError> error;
    std::thread reader([&] { error = readError(source, 0); });
    EXPECT_TRUE(eventually([&] { return source.isReadWaiting(); }));
    firstAnswer.open();
    reader.join();
    // Holds a value here: readError either returns an error or throws, and a throw on that thread
    // would have ended the program.
    return *error;
}

TEST_F(ProgressiveHTTPSourceTest, BackOffDoublesUpToEightSecondsAndCallsOnOfflineOncePerRun) {
    serve(fixtureBytes(1000));
    const auto gate = std::make_shared<test::Gate>();
    // Holding back the first answer's head keeps any pause from starting before the reader waits,
    // so the count begins at a known point.
    route->once({.headGate = gate, .status = 503});
    route->always({.status = 503});
    const auto source = make(settings(1000));
    // The interruption comes within the sixth pause: 1, 2, 4, then 8 s three times. It has to stop
    // the fetch as well, since a seventh pause would break the exact comparison below.
    EXPECT_EQ(readUntilPause(*source, *gate, *sleeper, 6), SourceError::interrupted());
    EXPECT_EQ(sleeper->recorded(), (std::vector<std::chrono::milliseconds>{1s, 2s, 4s, 8s, 8s, 8s}));
    EXPECT_EQ(offlineCalls, 1);
}

// A server answering ranges with no byte, or a byte at a time, brings no real progress: each such
// answer is a failure with back-off (not a sign of being offline), and once the reader gives up the
// fetch stops instead of asking on.
TEST_F(ProgressiveHTTPSourceTest, AnswersWithoutRealProgressBackOffAndStopWithTheReader) {
    for (const std::size_t rangeBytes : {0, 1}) {
        SCOPED_TRACE(testing::Message() << rangeBytes << " bytes per answer");
        std::filesystem::remove(files.cache);
        sleeper->clear();
        server.clearRequests();
        serve(fixtureBytes(200'000));
        const auto gate = std::make_shared<test::Gate>();
        route->once({.headGate = gate, .rangeBytes = rangeBytes});
        route->always({.rangeBytes = rangeBytes});
        auto source = make(settings(200'000));
        EXPECT_EQ(readUntilPause(*source, *gate, *sleeper, 4), SourceError::interrupted());
        EXPECT_EQ(sleeper->recorded(), (std::vector<std::chrono::milliseconds>{1s, 2s, 4s, 8s}));
        EXPECT_EQ(offlineCalls, 0);
        // Nobody reads: the fetch ends by itself and lets the source go.
        const std::weak_ptr<ProgressiveHTTPSource> weak = source;
        source.reset();
        ASSERT_TRUE(eventually([&] { return weak.expired(); }));
        // Four pauses came from four answers. The count is taken after the source expired, when no
        // fetch is left to add a request.
        EXPECT_EQ(ranges().size(), 4U) << ::testing::PrintToString(ranges());
    }
}

TEST_F(ProgressiveHTTPSourceTest, StallIsCountedFromTheStartOfTheWaitAndDoesNotEndTheFetch) {
    const std::string bytes = fixtureBytes(1'000'000);
    serve(bytes);
    route->always({.stallAfter = 100'000});
    FakeClock clock;
    auto wanted = settings(std::int64_t(bytes.size()));
    wanted.clock = &clock;
    const auto source = make(wanted);
    EXPECT_EQ(readAt(*source, 0, 100'000), bytes.substr(0, 100'000));
    clock.advance(1h); // long after the last byte

    // The second attempt shows that a stall ends one read and not the source: it waits afresh,
    // from its own start.
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::optional<SourceError> error;
        // Near enough not to replace the stalled request.
        std::thread reader([&] { error = readError(*source, 300'000); });
        ASSERT_TRUE(eventually([&] { return source->isReadWaiting(); })) << "the read gave up at once";
        // The clock moves only once the read waits, as time that passed before then must not
        // count, like the hour above. The 46 s are then enough to end the wait with a stall.
        clock.advance(46s);
        reader.join();
        EXPECT_EQ(error, SourceError::stalled());
    }
    EXPECT_EQ(readAt(*source, 0, 1000), bytes.substr(0, 1000));
}

TEST_F(ProgressiveHTTPSourceTest, CancelWritesTheRangesOnlyWhenIncomplete) {
    const std::string bytes = fixtureBytes(1'000'000);
    serve(bytes);
    route->always({.stallAfter = 100'000});
    const auto source = make(settings(std::int64_t(bytes.size())));
    EXPECT_EQ(readAt(*source, 0, 100'000), bytes.substr(0, 100'000));

    source->cancel();
    std::ifstream rangesFile(files.ranges);
    // Both sides are parsed, so spacing in the file does not matter. The pair's end is exclusive
    // and equals the 100,000 bytes received.
    EXPECT_EQ(nlohmann::json::parse(rangesFile), nlohmann::json::parse("[[0,100000]]"));
    EXPECT_FALSE(exists(folder / "t1.ranges.partial"));
    // After cancel() even bytes already on disk, such as those at 0, are refused.
    EXPECT_EQ(readError(*source, 0), SourceError::cancelled());
    // A repeated cancel() is allowed; the destructor of the fixture may call it again too.
    source->cancel();

    // A new source resumes there; once complete, cancel writes nothing.
    route->always({});
    // Clears the first source's request, so that ranges() below lists only what the resumed one
    // asked for.
    server.clearRequests();
    const auto resumed = make(settings(std::int64_t(bytes.size())));
    EXPECT_EQ(readAll(*resumed), bytes);
    ASSERT_TRUE(eventually([&] { return exists(files.done); }));
    EXPECT_EQ(ranges(), std::vector<std::string>{"bytes=100000-999999"});
    resumed->cancel();
    EXPECT_FALSE(exists(files.ranges));
}

TEST_F(ProgressiveHTTPSourceTest, InterruptWakesABlockedReadAndResumeRestoresReads) {
    const std::string bytes = fixtureBytes(1'000'000);
    serve(bytes);
    route->always({.stallAfter = 100'000});
    const auto source = make(settings(std::int64_t(bytes.size())));
    EXPECT_EQ(readAt(*source, 0, 100'000), bytes.substr(0, 100'000));

    std::optional<SourceError> blocked;
    std::thread reader([&] { blocked = readError(*source, 300'000); });
    ASSERT_TRUE(eventually([&] { return source->isReadWaiting(); }));
    source->interruptReads();
    reader.join();
    EXPECT_EQ(blocked, SourceError::interrupted());
    // The interruption lasts: reads that start later fail too, even for bytes already held, until
    // resumeReads().
    EXPECT_EQ(readError(*source, 0), SourceError::interrupted());

    source->resumeReads();
    EXPECT_EQ(readAt(*source, 0, 1000), bytes.substr(0, 1000));
}

TEST_F(ProgressiveHTTPSourceTest, CorruptFileLeavesNothingBehind) {
    const std::string bytes = fixtureBytes(300'000);
    const std::string referencePath = (folder / "reference").string();
    std::ofstream(referencePath, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    serve(bytes);
    // One byte is wrong while the length and the headers fit, so the checksum is the only thing
    // that can tell.
    route->always({.corruptOffset = 123'456});
    auto wanted = settings(std::int64_t(bytes.size()));
    wanted.expectedSHA = sha256(referencePath);
    const auto source = make(wanted);

    // The failed check shows from outside as the cache file going away, so that is what the test
    // waits for.
    ASSERT_TRUE(eventually([&] { return !exists(files.cache); }));
    EXPECT_FALSE(source->isComplete());
    // The open descriptor still serves what arrived.
    EXPECT_EQ(readAt(*source, 0, 100), bytes.substr(0, 100));
    EXPECT_FALSE(exists(files.ranges));
    EXPECT_FALSE(exists(files.done));
}

TEST_F(ProgressiveHTTPSourceTest, RestoredCompleteFileThatMismatchesEndsIncomplete) {
    const std::string bytes = fixtureBytes(300'000);
    std::ofstream(folder / "reference", std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    serve(bytes);
    std::string damaged = bytes;
    // Flips one bit and leaves the size and the ranges consistent, so the file looks complete
    // until it is hashed.
    damaged[10] ^= 1;
    writeCacheFiles(damaged, "[[0,300000]]");
    auto wanted = settings(std::int64_t(bytes.size()));
    wanted.expectedSHA = sha256(folder / "reference");
    const auto source = make(wanted);

    ASSERT_TRUE(eventually([&] { return !exists(files.cache); }));
    EXPECT_FALSE(source->isComplete());
    EXPECT_FALSE(exists(files.done));
    // The mismatch is found from the disk alone, and the source does not go on to download the
    // file again.
    EXPECT_TRUE(server.requestsTo("/api/v1/stream/t1").empty());
}

TEST_F(ProgressiveHTTPSourceTest, WithoutExpectedChecksumTheFileIsDoneUnhashed) {
    const std::string bytes = fixtureBytes(300'000);
    serve(bytes);
    // The wrong byte at offset 5 would fail any real check, so reaching the done marker shows that
    // the content was not compared.
    route->always({.corruptOffset = 5});
    for (const std::optional<std::string>& expected :
         {std::optional<std::string>(), std::optional<std::string>("")}) {
        std::filesystem::remove(files.cache);
        std::filesystem::remove(files.done);
        auto wanted = settings(std::int64_t(bytes.size()));
        wanted.expectedSHA = expected;
        const auto source = make(wanted);
        ASSERT_TRUE(eventually([&] { return source->isComplete() && exists(files.done); }));
        EXPECT_TRUE(exists(files.done));
        source->cancel();
    }
}

TEST_F(ProgressiveHTTPSourceTest, UnopenableCacheFileFailsConstruction) {
    auto wanted = settings(1000);
    // Nobody creates this folder, so opening the cache gives ENOENT, and make() itself throws
    // instead of leaving the error to a later read.
    wanted.files.cache = folder / "missing-folder" / "t1.audio";
    try {
        make(wanted);
        FAIL() << "constructed";
    } catch (const SourceError& error) {
        EXPECT_EQ(error, SourceError::io(ENOENT));
    }
}

// Meant for the ThreadSanitizer build too: reads, interruptions and the fetch run at once.
TEST_F(ProgressiveHTTPSourceTest, ConcurrentReadsInterruptsAndFetchAgreeWithTheFile) {
    const std::string bytes = fixtureBytes(2'000'000);
    serve(bytes);
    // Cuts the 2,000,000 bytes into 31 pieces of up to 65,536 with a pause between them, which
    // spreads the fetch out so that reads and interruptions overlap it.
    route->always({.pieceBytes = 65536, .pieceInterval = 1ms});
    const auto source = make(settings(std::int64_t(bytes.size())));

    // The owner interrupts, waits for the reader to try once, resumes, and lets it try a few times.
    std::atomic<bool> readerDone = false;
    std::atomic<int> tries = 0;
    // Also returns once the reader is done: after its last try the count stops rising, and the
    // owner would otherwise spin here and never be joined.
    const auto waitForTries = [&](int count) {
        while (tries.load() < count && !readerDone) {
            std::this_thread::yield();
        }
    };
    std::thread owner([&] {
        while (!readerDone) {
            source->interruptReads();
            waitForTries(tries.load() + 1);
            source->resumeReads();
            EXPECT_LE(source->bufferedFraction(), 1.0);
            waitForTries(tries.load() + 4);
        }
    });
    // The fixed seed repeats the same sequence of random numbers on each run, though not the same
    // timing between the threads.
    std::mt19937 random(7);
    std::uniform_int_distribution<std::int64_t> offsets(0, std::int64_t(bytes.size()) - 1);
    int served = 0;
    // Interrupted tries are repeated with a new offset and do not count. A read near the end or
    // near missing bytes may be short, so just the part that came is compared with the file.
    while (served < 300) {
        ++tries;
        const std::int64_t offset = offsets(random);
        try {
            const std::string got = readAt(*source, offset, 4096);
            ASSERT_EQ(got, bytes.substr(std::size_t(offset), got.size())) << offset;
            ++served;
        } catch (const SourceError& error) {
            ASSERT_EQ(error, SourceError::interrupted());
        }
    }
    // Has to come before join(), as the owner's loop ends only when it sees this flag.
    readerDone = true;
    owner.join();
    EXPECT_EQ(served, 300);
}

} // namespace
} // namespace lyrelle
