/*
 * Checks how the storage folders are pruned, measured and cleared, and how the files of a cached
 * stream are named and judged complete. The fixture's tests write small files of known size, run
 * one operation of the storage manager, then compare the names left or the bytes counted. The
 * pruning order is also tested on plain entries, without files, where missing times and ties are
 * easy to set up.
 */
#include "Storage/StreamCache.hpp"
#include "Storage/StreamCachePruning.hpp"
#include "StorageFixture.hpp"

#include <fcntl.h>
#include <sys/stat.h>

namespace lyrelle {
namespace {

namespace fs = std::filesystem;
using CacheMaintenance = test::StorageFixture;
using Names = std::vector<std::string>;

// `utimensat` takes the access time first, then the modification time. A failed assertion leaves
// only this helper: the test is marked as failed, but its caller goes on.
void setTimes(const fs::path& file, std::int64_t accessed, std::int64_t modified) {
    const timespec times[2] = {{accessed, 0}, {modified, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0) << file;
}

TEST_F(CacheMaintenance, PruningDeletesLeastRecentlyUsedFilesUntilUnderTheLimit) {
    const fs::path cache = storage.streamCacheDirectory();
    // The three files hold 1, 2 and 3 bytes, 6 in all. With limit 3, a goes (5 left), then b (3
    // left), and pruning stops because a total equal to the limit is allowed. `kept` holds name
    // prefixes and outranks the limit: with "a." kept, b and c both go, since 4 bytes are still
    // too many, and with all three kept the 6 bytes stay even at limit 0.
    const struct {
        std::int64_t limit;
        std::set<std::string> kept;
        Names left;
    } rows[] = {
        {3, {}, {"c.audio"}},
        {5, {}, {"b.audio", "c.audio"}},
        {6, {}, {"a.audio", "b.audio", "c.audio"}},
        {100, {}, {"a.audio", "b.audio", "c.audio"}},
        {0, {}, {}},
        {3, {"a."}, {"a.audio"}},
        {0, {"a", "b", "c"}, {"a.audio", "b.audio", "c.audio"}},
    };
    // The files are written again for each row, as the row before may have deleted them, and their
    // times are set last because writing changes them.
    for (const auto& row : rows) {
        // Access order a, b, c; modification order the reverse, which must not count.
        writeFile(cache / "a.audio", "1");
        writeFile(cache / "b.audio", "22");
        writeFile(cache / "c.audio", "333");
        setTimes(cache / "a.audio", 1000, 3000);
        setTimes(cache / "b.audio", 2000, 2000);
        setTimes(cache / "c.audio", 3000, 1000);

        storage.pruneStreamCache(row.limit, row.kept);

        EXPECT_EQ(names(cache), row.left) << "limit " << row.limit;
    }
}

TEST_F(CacheMaintenance, PruningAMissingCacheDoesNothing) {
    // `fs::remove` deletes a directory only if it is empty, which it still is here. Pruning must
    // not create it again.
    fs::remove(storage.streamCacheDirectory());
    storage.pruneStreamCache(0, {});
    EXPECT_FALSE(fs::exists(storage.streamCacheDirectory()));
}

TEST(StreamCachePruning, OrdersByAccessThenModificationThenFirst) {
    const auto at = [](std::int64_t seconds) { return CacheEntry::Time(std::chrono::seconds(seconds)); };
    // An entry without an access time is ranked by its modification time, and one with neither
    // goes first. So z leads, y and w tie at 10 and keep their list order (y's modification time
    // of 90 doesn't count), and x follows at 50.
    const std::vector<CacheEntry> entries = {
        {.name = "x", .size = 1, .modified = at(50)},
        {.name = "y", .size = 1, .accessed = at(10), .modified = at(90)},
        {.name = "z", .size = 1},
        {.name = "w", .size = 1, .accessed = at(10)},
    };
    EXPECT_EQ(namesToPrune(entries, 0, {}), (Names{"z", "y", "w", "x"}));
    EXPECT_EQ(namesToPrune(entries, 2, {}), (Names{"z", "y"}));
    // Kept entries still count towards the total: 4 bytes against a limit of 2 means two must go,
    // and with y and w kept those are z and x.
    EXPECT_EQ(namesToPrune(entries, 2, {"y", "w"}), (Names{"z", "x"}));
}

TEST_F(CacheMaintenance, UsageMeasuresTheThreeFolders) {
    // Makes the root available; the next test leaves this out and gets `rootAvailable` false.
    storage.prepareRoot();
    writeFile(storage.partialDirectory() / "t1.a9.part", std::string(10, 'p'));
    writeFile(storage.streamCacheDirectory() / "t1.a9.audio", std::string(100, 'a'));
    writeFile(storage.streamCacheDirectory() / "t1.a9.ranges", "[[0,5]]");
    writeFile(storage.artworkDirectory() / "art-96.jpg", std::string(20, 'j'));
    writeFile(storage.artworkDirectory() / "nested" / "art-320.jpg", std::string(7, 'j'));
    // Links are not followed: neither the big file nor the folder behind them counts.
    writeFile(base / "big", std::string(5000, 'b'));
    fs::create_symlink(base / "big", storage.artworkDirectory() / "link.jpg");
    fs::create_directory_symlink(base / "Accounts", storage.artworkDirectory() / "folder-link");

    // The downloaded bytes are the caller's number, passed through. The stream cache adds 100
    // bytes of audio and 7 of ranges, and the artwork 20 bytes and 7 from the nested folder.
    EXPECT_EQ(storage.usage(1234), (StorageUsage{
                                       .libraryRoot = root,
                                       .rootAvailable = true,
                                       .downloadedBytes = 1234,
                                       .partialBytes = 10,
                                       .streamCacheBytes = 107,
                                       .artworkBytes = 27,
                                       .freeBytes = 5'000'000'000,
                                       .volumeName = "Musique",
                                   }));
}

TEST_F(CacheMaintenance, UsageOfAnUnmountedRoot) {
    EXPECT_EQ(storage.usage(0), (StorageUsage{
                                    .libraryRoot = root,
                                    .rootAvailable = false,
                                    .freeBytes = 5'000'000'000,
                                    .volumeName = "",
                                }));
    // With the root absent, the free space is asked of `base` instead.
    EXPECT_EQ(volumes.askedForSpace().back(), base);
    // A missing folder measures 0 rather than raising an error.
    EXPECT_EQ(StorageManager::folderSize(base / "missing"), 0);
}

TEST_F(CacheMaintenance, ClearingEmptiesAFolderAndKeepsIt) {
    writeFile(storage.artworkDirectory() / "art-96.jpg", "j");
    writeFile(storage.artworkDirectory() / "nested" / "art-320.jpg", "j");
    writeFile(storage.streamCacheDirectory() / "t1.a9.audio", "a");

    storage.clearArtwork();

    EXPECT_TRUE(fs::is_directory(storage.artworkDirectory()));
    EXPECT_EQ(names(storage.artworkDirectory()), Names{});
    // Clearing one folder leaves the other's files alone.
    EXPECT_EQ(names(storage.streamCacheDirectory()), Names{"t1.a9.audio"});

    storage.clearStreamCache();

    EXPECT_TRUE(fs::is_directory(storage.streamCacheDirectory()));
    EXPECT_EQ(names(storage.streamCacheDirectory()), Names{});
}

TEST_F(CacheMaintenance, CompleteFileNeedsDoneAndAudio) {
    const fs::path cache = storage.streamCacheDirectory();
    // The steps go through the four combinations: neither file, the marker alone, both, and the
    // audio alone. Only both together give a path, so audio without its marker is treated as
    // incomplete.
    EXPECT_EQ(StreamCache::completeFile(cache, "t1", "a9"), std::nullopt);

    writeFile(cache / "t1.a9.done", "");
    EXPECT_EQ(StreamCache::completeFile(cache, "t1", "a9"), std::nullopt);

    writeFile(cache / "t1.a9.audio", "bytes");
    EXPECT_EQ(StreamCache::completeFile(cache, "t1", "a9"), cache / "t1.a9.audio");

    fs::remove(cache / "t1.a9.done");
    EXPECT_EQ(StreamCache::completeFile(cache, "t1", "a9"), std::nullopt);
}

TEST(StreamCacheNames, IdsBecomeOneNameInTheFolder) {
    const fs::path cache = "/data/stream-cache";
    EXPECT_EQ(StreamCache::audioURL(cache, "t1", "a9"), cache / "t1.a9.audio");
    EXPECT_EQ(StreamCache::rangesURL(cache, "t1", "compat-na"), cache / "t1.compat-na.ranges");
    EXPECT_EQ(StreamCache::doneURL(cache, "t1", "compat-a9"), cache / "t1.compat-a9.done");
    // Slashes and a leading dot are escaped, so an id can't add a folder level; the dots inside
    // the name stay as they are.
    EXPECT_EQ(StreamCache::audioURL(cache, "../../x", "a/b"), cache / "%2E.%2F..%2Fx.a%2Fb.audio");
    EXPECT_EQ(StreamCache::audioURL(cache, "", "a9"), std::nullopt);
    EXPECT_EQ(StreamCache::audioURL(cache, "t1", ""), std::nullopt);
    // A name this long exceeds the 255 bytes that common file systems allow; the answer is still
    // "no file", not an exception.
    EXPECT_EQ(StreamCache::completeFile(cache, std::string(300, 't'), "a9"), std::nullopt);
}

} // namespace
} // namespace lyrelle
