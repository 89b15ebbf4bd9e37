/*
 * Checks how artwork is fetched from the server double, written to a folder and served from there
 * afterwards. The fixture wires one client, one connectivity state and one store to that server,
 * so a test sets the server's answers or the connectivity, calls the store, then compares the
 * returned path, the files on disk and the server's request log. The tests about concurrency and
 * batches hold the answers at the server before they start a thread, wait until the expected
 * requests have arrived, and join the thread before they read its results.
 */
#include "ServerDouble/ArtRoute.hpp"
#include "Storage/ArtworkStore.hpp"
#include "Support/SignedInStore.hpp"
#include "Support/TempDir.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <thread>

namespace lyrelle {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::Answer;
using test::ArtRoute;

// A file that can't be opened reads as an empty string, so a comparison with non-empty bytes also
// shows that the file exists.
std::string fileText(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

// The ids "al0", "al1" and on.
std::vector<std::string> albumIDs(int count) {
    std::vector<std::string> ids;
    for (int i = 0; i < count; ++i) {
        ids.push_back("al" + std::to_string(i));
    }
    return ids;
}

// A store over the server double's artwork route, signed in, online, with an empty artwork folder.
class ArtworkStoreTest : public ::testing::Test {
protected:
    // Returns the path so that the folder can be created inside a member initializer, before the
    // store below is built on it.
    static fs::path madeFolder(const fs::path& folder) {
        fs::create_directories(folder);
        return folder;
    }

    std::size_t artRequests() const {
        std::size_t count = 0;
        for (const auto& request : server.requests()) {
            count += request.path.starts_with(ArtRoute::prefix);
        }
        return count;
    }

    // Puts the bytes the route would serve under the store's own file name, so that the image
    // counts as cached without a request. The id must not be empty: `fileURL` then gives nothing,
    // and the result is dereferenced unchecked.
    void writeImage(std::string_view id, int size) const {
        std::ofstream(*store.fileURL(id, size), std::ios::binary) << ArtRoute::imageBytes(id, size);
    }

    // Declaration order matters: the route and the client need the server, the folder needs
    // `temp`, and the store needs the client and the folder. Destruction runs the other way, so
    // the store goes before what it was built on.
    test::ServerDouble server;
    ArtRoute art{server};
    Connectivity connectivity;
    APIClient client{server.baseURL(), test::signedInStore(server.baseURL()), connectivity};
    test::TempDir temp;
    const fs::path folder = madeFolder(temp / "artwork");
    ArtworkStore store{client, folder};
};

TEST_F(ArtworkStoreTest, ConcurrentCallersShareOneRequest) {
    // Set before the first thread starts; otherwise the first answer could be on disk before the
    // second caller asks.
    art.hold();
    std::optional<fs::path> first;
    std::optional<fs::path> second;
    std::jthread firstCaller([&] { first = store.imageURL("al1", 320); });
    ASSERT_TRUE(art.waitUntilHeld(1));
    // The first request is known to be waiting at the server here, so this call falls while it is
    // still in flight.
    std::jthread secondCaller([&] { second = store.imageURL("al1", 320); });
    // Had the second caller sent a request of its own, it would be held by now.
    EXPECT_FALSE(art.waitUntilHeld(2, 200ms));
    art.releaseAll();
    // Both threads write their result without a lock, so the results may be read only after the
    // joins.
    firstCaller.join();
    secondCaller.join();

    EXPECT_EQ(first, folder / "al1-320.jpg");
    EXPECT_EQ(second, first);
    EXPECT_EQ(fileText(folder / "al1-320.jpg"), ArtRoute::imageBytes("al1", 320));
    const auto sent = server.requestsTo("/api/v1/art/al1");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].query, "s=320");
    EXPECT_EQ(sent[0].header("Cookie"), "lyrelle_session=tok-1");

    // On disk now: no further request.
    EXPECT_EQ(store.imageURL("al1", 320), first);
    EXPECT_EQ(artRequests(), 1u);
}

TEST_F(ArtworkStoreTest, OnlyABodyOfMoreThanAHundredBytesIsAnImage) {
    // Both answers are a 200 with the same content type, so the length alone decides: 100 bytes
    // are refused, 101 are kept.
    art.answer("short", Answer::text(200, std::string(100, 'x'), "image/jpeg"));
    art.answer("long", Answer::text(200, std::string(101, 'y'), "image/jpeg"));

    EXPECT_EQ(store.imageURL("short", 320), std::nullopt);
    EXPECT_FALSE(fs::exists(folder / "short-320.jpg"));

    EXPECT_EQ(store.imageURL("long", 320), folder / "long-320.jpg");
    EXPECT_EQ(fileText(folder / "long-320.jpg"), std::string(101, 'y'));
    // Written through a temporary file that is gone.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST_F(ArtworkStoreTest, AnswerStatusesDecideTheServersReachability) {
    // Each status with whether the server still counts as reachable: 502, 503 and 504 put the
    // client offline, while 404 and 500 leave it online.
    const std::pair<int, bool> cases[] = {{503, false}, {502, false}, {504, false}, {404, true}, {500, true}};
    for (const auto& [status, reachable] : cases) {
        SCOPED_TRACE(status);
        // Undoes the offline state left by the case before, in which no request would be sent.
        connectivity.noteSuccess();
        const std::string id = "st" + std::to_string(status);
        art.answer(id, Answer::envelope(status, "some_code", "message"));

        EXPECT_EQ(store.imageURL(id, 96), std::nullopt);
        EXPECT_EQ(server.requestsTo("/api/v1/art/" + id).size(), 1u);
        EXPECT_EQ(connectivity.isOnline(), reachable);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 0);
}

TEST_F(ArtworkStoreTest, AnUnauthorizedAnswerRunsTheHandlerOnce) {
    int handled = 0;
    client.setUnauthenticatedHandler([&] { ++handled; });
    art.answer("al1", Answer::envelope(401, "unauthenticated", std::nullopt));

    EXPECT_EQ(store.imageURL("al1", 320), std::nullopt);

    EXPECT_EQ(handled, 1);
}

// A larger cached size is preferred to a smaller one, even if further away: with 96 and 640
// cached, asking for 200 gives 640. Among larger ones the smallest wins (320 for 96), and among
// smaller ones the largest (320 for 640).
TEST_F(ArtworkStoreTest, OfflineTheNearestCachedSizeStandsIn) {
    struct Case {
        std::vector<int> cached;
        int asked;
        std::optional<int> given;
    };
    const Case cases[] = {
        {{96}, 320, 96},       {{96, 640}, 320, 640}, {{320, 640}, 96, 320},   {{96, 320}, 640, 320},
        {{96, 640}, 200, 640}, {{96}, 200, 96},       {{}, 320, std::nullopt},
    };
    connectivity.setForcedOffline(true);
    int caseNumber = 0;
    for (const Case& entry : cases) {
        // An id of its own for each case keeps the files of earlier cases out of the choice.
        const std::string id = "case" + std::to_string(caseNumber++);
        SCOPED_TRACE(id);
        for (const int size : entry.cached) {
            writeImage(id, size);
        }
        const auto expected = entry.given ? store.fileURL(id, *entry.given) : std::nullopt;

        EXPECT_EQ(store.imageURL(id, entry.asked), expected);
        EXPECT_EQ(store.cachedImageURL(id, entry.asked), expected);
    }
    EXPECT_EQ(artRequests(), 0u);
}

TEST_F(ArtworkStoreTest, PrefetchRunsTheMissingIdsInBatchesOfSix) {
    std::vector<std::string> ids = albumIDs(13);
    writeImage("cached0", 320);
    writeImage("cached1", 320);
    // The cached ids land among the first six and the second six of the list. Were batches cut
    // before the cached ids are dropped, the first would send five requests instead of six.
    ids.insert(ids.begin() + 3, "cached0");
    ids.insert(ids.begin() + 9, "cached1");
    art.hold();

    std::jthread prefetching([&] { store.prefetch(ids, 320); });
    // Each batch waits at the server whole, and the next one starts only once it has been answered.
    const std::pair<std::size_t, std::size_t> batches[] = {{6, 6}, {6, 12}, {1, 13}};
    for (const auto& [batch, sentSoFar] : batches) {
        ASSERT_TRUE(art.waitUntilHeld(batch));
        EXPECT_EQ(artRequests(), sentSoFar);
        // Answers only the requests now waiting; later ones are still held, so the next batch can
        // be counted too.
        art.releaseWaiting();
    }
    art.releaseAll();
    prefetching.join();

    EXPECT_EQ(artRequests(), 13u);
    EXPECT_EQ(art.peakConcurrency(), 6u);
    for (const std::string& id : albumIDs(13)) {
        EXPECT_EQ(fileText(folder / (id + "-320.jpg")), ArtRoute::imageBytes(id, 320)) << id;
    }
}

TEST_F(ArtworkStoreTest, CancellingDuringTheFirstBatchLetsItFinishAndStartsNoOther) {
    art.hold();

    // `std::jthread` passes its own stop token to the lambda, so `request_stop` below reaches the
    // prefetch.
    std::jthread prefetching([&](std::stop_token stop) { store.prefetch(albumIDs(13), 320, stop); });
    ASSERT_TRUE(art.waitUntilHeld(6));
    // Asked while the six answers are still held, so the stop is already visible when the first
    // batch ends.
    prefetching.request_stop();
    art.releaseAll();
    prefetching.join();

    EXPECT_EQ(artRequests(), 6u);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 6);
}

TEST_F(ArtworkStoreTest, PrefetchSendsNothingForCachedImagesOrWhileOffline) {
    for (const std::string& id : albumIDs(8)) {
        writeImage(id, 640);
    }
    store.prefetch(albumIDs(8), 640);
    EXPECT_EQ(artRequests(), 0u);

    connectivity.noteFailure();
    // Size 320 is not on disk, unlike 640 above, so here it is the offline state that keeps
    // requests from being sent.
    store.prefetch(albumIDs(8), 320);
    EXPECT_EQ(artRequests(), 0u);
}

TEST_F(ArtworkStoreTest, AServerIdStaysOneFileNameAndOnePathSegment) {
    const std::string id = "../a b/c";

    // In the file name the leading dot is escaped as well as the slashes and the space; the
    // request path below keeps both dots plain.
    EXPECT_EQ(store.imageURL(id, 320), folder / "%2E.%2Fa%20b%2Fc-320.jpg");

    EXPECT_EQ(server.requests().at(0).path, "/api/v1/art/..%2Fa%20b%2Fc");
    EXPECT_EQ(fileText(folder / "%2E.%2Fa%20b%2Fc-320.jpg"), ArtRoute::imageBytes(id, 320));
    // The artwork folder is still the only entry in its parent, so the "../" led nowhere.
    EXPECT_EQ(std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator()), 1);
    EXPECT_EQ(store.fileURL("", 320), std::nullopt);
}

TEST_F(ArtworkStoreTest, AFailedWriteGivesNoImage) {
    // The image still arrives, as the single request shows, but there is no folder left to write
    // it to.
    fs::remove(folder);

    EXPECT_EQ(store.imageURL("al1", 320), std::nullopt);

    EXPECT_EQ(artRequests(), 1u);
}

} // namespace
} // namespace lyrelle
