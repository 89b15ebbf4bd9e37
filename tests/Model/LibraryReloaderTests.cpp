/*
 * Follows a change of revision, filter, connectivity or key through LibraryReloader to the loader
 * it runs, and a run's number through AppliedRuns to the fields it may write. The first tests
 * count runs over a model that is not started; the later ones fill a TestPage from an open
 * session's store through a bridge. There a run only requests reads, and their answers arrive
 * later and are admitted field by field. Held answers, latches and marker reads fix the order of
 * events between threads, so that late, cancelled and ownerless answers can be checked.
 */
#include "Library/LibraryStore.hpp"
#include "Model/AppSettings.hpp"
#include "Model/AppliedRuns.hpp"
#include "Model/HeldStoreBridge.hpp"
#include "Model/LibraryReloader.hpp"
#include "Model/SessionFixture.hpp"
#include "Model/StoreBridge.hpp"
#include "Session/LibrarySession.hpp"

#include <algorithm>
#include <atomic>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

namespace lyrelle {
namespace {

struct TaskIDCase {
    qint64 revision;
    bool downloadedOnly;
    bool isOnline;
    const char* key;
    const char* id;
};

TEST(LibraryReloaderTaskID, JoinsRevisionFilterAndKey) {
    // Being offline forces the filter part to true whatever the toggle says: revision 3 with the
    // toggle off and no server gives "3-true-al1". An empty key still leaves its dash, as in
    // "7-true-".
    const TaskIDCase cases[] = {
        {42, false, true, "artist", "42-false-artist"},
        {7, true, true, "", "7-true-"},
        {7, true, false, "", "7-true-"},
        {3, false, false, "al1", "3-true-al1"},
        {0, false, true, "", "0-false-"},
    };
    for (const TaskIDCase& each : cases) {
        EXPECT_EQ(LibraryReloader::taskID(each.revision, each.downloadedOnly, each.isOnline,
                                          QString::fromUtf8(each.key)),
                  QString::fromUtf8(each.id))
            << each.id;
    }
}

TEST(AppliedRunsTest, AFieldKeepsTheNewestRunsValue) {
    AppliedRuns runs;
    EXPECT_TRUE(runs.admit("albums", 2));
    EXPECT_FALSE(runs.admit("albums", 1));
    // Another field still takes the older run's value until a newer run writes it.
    EXPECT_TRUE(runs.admit("loaded", 1));
    // A run may write the same field again: only a number lower than the last one admitted is
    // refused, so 2 passes after 2 where 1 did not.
    EXPECT_TRUE(runs.admit("albums", 2));
    EXPECT_TRUE(runs.admit("albums", 3));
}

// When loaders run, over a model that is not started (no session needed to count runs).
class LibraryReloaderRunsTest : public test::ModelFixture {
protected:
    LibraryReloaderRunsTest() { build(); }

    // With no pause, a new revision runs the loader before the setter returns, so tests can count
    // runs right after a change without processing events.
    static constexpr std::chrono::milliseconds noPause{0};
};

TEST_F(LibraryReloaderRunsTest, RunsWhenTheIdChangesOnly) {
    int runs = 0;
    LibraryReloader reloader(
        *model, [&runs](const LibraryReloader::Run&) { ++runs; }, noPause);
    AppSettings& settings = model->settings();
    // Offline, the filter part of the id would be true from the start and the toggle steps below
    // would change nothing.
    model->setIsOnline(true);

    struct Step {
        const char* what;
        std::function<void()> change;
        int newRuns;
    };
    // The steps share one reloader and build on each other, so their order matters. From revision
    // 0 the id goes "0-false-artist", "1-false-artist", "1-true-artist"; losing the server and
    // then clearing the toggle both leave it there, since offline also means true. Only the
    // server's return brings "1-false-artist" back and costs a run.
    const Step steps[] = {
        {"first show", [&] { reloader.show(QStringLiteral("artist")); }, 1},
        {"revision bump", [&] { model->setLibraryRevision(model->libraryRevision() + 1); }, 1},
        {"toggle on while online", [&] { settings.setDownloadedOnly(true); }, 1},
        {"server lost while the toggle is on", [&] { model->setIsOnline(false); }, 0},
        {"toggle off while offline", [&] { settings.setDownloadedOnly(false); }, 0},
        {"server back with the toggle off", [&] { model->setIsOnline(true); }, 1},
        {"toggle on while online again", [&] { settings.setDownloadedOnly(true); }, 1},
        {"server lost while the toggle is on, again", [&] { model->setIsOnline(false); }, 0},
        {"key change", [&] { reloader.setKey(QStringLiteral("year")); }, 1},
        {"same key", [&] { reloader.setKey(QStringLiteral("year")); }, 0},
        {"hidden: a revision bump runs nothing",
         [&] {
             reloader.hide();
             model->setLibraryRevision(model->libraryRevision() + 1);
         },
         0},
        {"shown again", [&] { reloader.show(QStringLiteral("year")); }, 1},
    };
    for (const Step& step : steps) {
        const int before = runs;
        step.change();
        EXPECT_EQ(runs - before, step.newRuns) << step.what;
    }
    // Two bumps were made, one of them while hidden, so this is "2-true-year": showing the page
    // again picked up the revision it had missed.
    EXPECT_EQ(reloader.id(), QStringLiteral("%1-true-year").arg(model->libraryRevision()));
}

TEST_F(LibraryReloaderRunsTest, OneStoreChangeRunsEveryPageOnScreenOnceAndCancelsTheirRuns) {
    int runs = 0;
    std::vector<std::stop_token> tokens;
    const auto loader = [&](const LibraryReloader::Run& run) {
        ++runs;
        tokens.push_back(run.stop);
    };
    // The root page and two pushed pages.
    LibraryReloader home(*model, loader, noPause);
    LibraryReloader album(*model, loader, noPause);
    LibraryReloader artist(*model, loader, noPause);
    home.show({});
    album.show(QStringLiteral("al1"));
    artist.show(QStringLiteral("ar1"));
    ASSERT_EQ(runs, 3);

    model->setLibraryRevision(model->libraryRevision() + 1);
    EXPECT_EQ(runs, 6);
    // Tokens are in order of runs: 0 to 2 belong to the first loads, which the new revision must
    // stop, and 3 to 5 to the loads that replaced them, which must go on.
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        EXPECT_EQ(tokens[i].stop_requested(), i < 3) << "run " << i;
    }
}

TEST_F(LibraryReloaderRunsTest, ABurstOfRevisionsRunsOnceItEndsWhileKeyAndFilterRunAtOnce) {
    std::vector<QString> ids;
    // The loader refers to the reloader still being constructed. That holds because no run starts
    // before show(), as the count of one after it confirms.
    LibraryReloader reloader(
        *model, [&](const LibraryReloader::Run&) { ids.push_back(reloader.id()); },
        std::chrono::milliseconds(10));
    model->setIsOnline(true);
    reloader.show(QStringLiteral("artist"));
    ASSERT_EQ(ids.size(), 1U);

    for (int i = 0; i < 3; ++i) {
        model->setLibraryRevision(model->libraryRevision() + 1);
    }
    EXPECT_EQ(ids.size(), 1U);
    EXPECT_TRUE(reloader.revisionPending());
    // The pause can only end while events are processed, which waitUntil does. Three bumps from
    // revision 0 end in a single run that sees revision 3.
    waitUntil([&] { return ids.size() == 2; }, "the burst's run");
    EXPECT_EQ(ids.back(), QStringLiteral("3-false-artist"));
    EXPECT_FALSE(reloader.revisionPending());

    // A new key does not wait, and takes the pending revision along.
    model->setLibraryRevision(4);
    reloader.setKey(QStringLiteral("year"));
    EXPECT_EQ(ids.size(), 3U);
    EXPECT_EQ(ids.back(), QStringLiteral("4-false-year"));
    EXPECT_FALSE(reloader.revisionPending());

    // Nor does the filter.
    model->setLibraryRevision(5);
    model->settings().setDownloadedOnly(true);
    EXPECT_EQ(ids.back(), QStringLiteral("5-true-year"));

    // A page that went away runs nothing more.
    model->setLibraryRevision(6);
    reloader.hide();
    EXPECT_FALSE(reloader.revisionPending());
    EXPECT_EQ(ids.size(), 4U);
}

// A page of the shape every library page has: two fields filled by two reads, and `loaded` last.
class TestPage final : public QObject {
public:
    TestPage(AppModel& model, StoreBridge& bridge,
             std::chrono::milliseconds revisionPause = std::chrono::milliseconds(0))
        : bridge_(bridge), reloader(
                               model, [this](const auto& run) { load(run); }, revisionPause) {}

    std::vector<std::string> albumIDs;
    // Stands for a count not yet read, which 0 could not, being the count of an empty library.
    std::int64_t trackCount = -1;
    bool loaded = false;
    // One token per run, in order. Tests copy them to see whether a run was stopped after the page
    // is gone.
    std::vector<std::stop_token> tokens;

private:
    void load(const LibraryReloader::Run& run) {
        tokens.push_back(run.stop);
        // The run's number is copied into each delivery, because load() may have returned, and a
        // newer run begun, by the time the answer comes. The page is reached through the bridge's
        // argument and not through a captured this.
        bridge_.fetch(
            *this, run.stop,
            [](LibraryStore& store) {
                std::vector<std::string> ids;
                for (const Album& album : store.albums(AlbumSort::title, false, 100000)) {
                    ids.push_back(album.id);
                }
                // The ids are compared as a whole, so they are put in an order that does not
                // depend on the titles.
                std::ranges::sort(ids);
                return ids;
            },
            [number = run.number](TestPage& page, std::vector<std::string> ids) {
                if (page.applied_.admit("albums", number)) {
                    page.albumIDs = std::move(ids);
                }
            });
        bridge_.fetch(
            *this, run.stop, [](LibraryStore& store) { return store.trackCount(false); },
            [number = run.number](TestPage& page, std::int64_t count) {
                if (page.applied_.admit("trackCount", number)) {
                    page.trackCount = count;
                }
                // Admitted apart from the count, as a field of its own. It comes with the second
                // read, so where answers arrive in the order of the requests, a loaded page has
                // its albums too.
                if (page.applied_.admit("loaded", number)) {
                    page.loaded = true;
                }
            });
    }

    StoreBridge& bridge_;
    AppliedRuns applied_;

public:
    // Declared last, so that it is built after the fields its loader writes and destroyed before
    // them.
    LibraryReloader reloader;
};

class LibraryReloaderSessionTest : public test::SessionFixture {
protected:
    // Dereferences the model's session, so a test has to call openSynced() first.
    LibraryStore& store() const { return model->session()->store(); }
};

TEST_F(LibraryReloaderSessionTest, AnOlderRunAnsweringLastLeavesTheNewerValues) {
    openSynced();
    test::HeldStoreBridge bridge(store());
    TestPage page(*model, bridge);
    page.reloader.show({});
    // Run 1 has read, but its answers wait: the store changes meanwhile and run 2 starts.
    std::vector<test::HeldStoreBridge::Held> first(std::make_move_iterator(bridge.held.begin()),
                                                   std::make_move_iterator(bridge.held.end()));
    // Run 1's entries were moved out. Clearing the list makes index 0 refer to run 2's first read
    // below.
    bridge.held.clear();
    std::vector<StoreBridge::Delivery> firstAnswers;
    for (auto& held : first) {
        // Reading now and delivering later gives run 1 the store as it was, with three albums and
        // seven tracks.
        firstAnswers.push_back(held.read(store()));
    }
    // Leaves two albums and five tracks, so each answer shows which run it came from.
    store().transaction([](SQLiteConnection& db) {
        db.exec("DELETE FROM tracks WHERE album_id = 'al2'");
        db.exec("DELETE FROM albums WHERE id = 'al2'");
    });
    model->setLibraryRevision(model->libraryRevision() + 1);
    ASSERT_EQ(bridge.held.size(), 2U);

    // Run 2's albums answer first, then all of run 1, then run 2's count.
    ASSERT_TRUE(bridge.answer(0));
    EXPECT_EQ(page.albumIDs, (std::vector<std::string>{"al0", "al1"}));
    for (auto& deliver : firstAnswers) {
        deliver();
    }
    EXPECT_EQ(page.albumIDs, (std::vector<std::string>{"al0", "al1"})) << "run 1's albums came too late";
    EXPECT_EQ(page.trackCount, 7) << "run 2 had not written the count yet";
    EXPECT_TRUE(page.loaded);
    // An answered entry leaves the list, so run 2's count, requested second, is now at index 0.
    ASSERT_TRUE(bridge.answer(0));
    EXPECT_EQ(page.trackCount, 5);
}

TEST_F(LibraryReloaderSessionTest, ACancelledRunsQueuedReadNeverReachesTheStore) {
    openSynced();
    SessionStoreBridge bridge(*model);
    // The page-read thread is held busy, so that the next reads wait in its queue.
    std::latch release(1);
    std::latch holding(1);
    model->readStore({}, [&](LibraryStore&) {
        // Tells the test that the thread is inside this read before blocking it. Waiting first
        // would leave both sides waiting on each other.
        holding.count_down();
        release.wait();
        return [] {};
    });
    holding.wait();

    std::stop_source superseded;
    int superseded_reads = 0;
    model->readStore(superseded.get_token(), [&](LibraryStore&) {
        ++superseded_reads;
        return [] {};
    });
    // The stop comes while the read is still queued behind the held one, before its turn.
    superseded.request_stop();
    bool later_delivered = false;
    // Serves as a marker: reads are taken in order, so once this one is delivered the stopped read
    // has had its turn and been skipped.
    model->readStore({}, [&](LibraryStore&) { return [&] { later_delivered = true; }; });
    release.count_down();
    waitUntil([&] { return later_delivered; }, "the read after it is delivered");
    EXPECT_EQ(superseded_reads, 0);
}

TEST_F(LibraryReloaderSessionTest, APageDestroyedMidRunIsNeverWritten) {
    openSynced();
    SessionStoreBridge bridge(*model);
    auto page = std::make_unique<TestPage>(*model, bridge);
    page->reloader.show({});
    // The page's reads have run and their answers wait on the main thread's queue: the read thread
    // takes reads in order, and a later one has run.
    std::atomic<bool> laterRead = false;
    model->readStore({}, [&](LibraryStore&) {
        laterRead = true;
        return [] {};
    });
    // Spins instead of calling waitUntil, which processes events and would deliver the answers to
    // the page before it is destroyed.
    while (!laterRead) {
        std::this_thread::yield();
    }
    // Copied first, since the page owns the list and takes it along when it is reset.
    const std::vector<std::stop_token> tokens = page->tokens;
    page.reset();
    ASSERT_EQ(tokens.size(), 1U);
    EXPECT_TRUE(tokens[0].stop_requested());

    // A page alive through the same reads thread: once its answers came, the destroyed page's came
    // too, and went nowhere.
    TestPage witness(*model, bridge);
    witness.reloader.show({});
    waitUntil([&] { return witness.loaded; }, "the living page loads");
    EXPECT_EQ(witness.albumIDs, (std::vector<std::string>{"al0", "al1", "al2"}));
    EXPECT_EQ(witness.trackCount, 7);
}

TEST_F(LibraryReloaderSessionTest, AStoreWriteReloadsThePageOnScreen) {
    openSynced();
    SessionStoreBridge bridge(*model);
    // Uses the default pause, unlike the other pages here, so the reload also passes through the
    // wait for a burst to end.
    TestPage page(*model, bridge, LibraryReloader::defaultRevisionPause);
    page.reloader.show({});
    waitUntil([&] { return page.loaded; }, "the first load");
    store().transaction([](SQLiteConnection& db) { db.exec("DELETE FROM tracks WHERE id = 't6'"); });
    // The revision is not set by hand here: the store's notice has to reach the model and move it
    // before the page reloads. One of seven tracks was deleted, hence the wait for a count of 6.
    store().notifyChanged();
    waitUntil([&] { return page.trackCount == 6; }, "the page follows the store");
    EXPECT_GE(page.reloader.runCount(), 2U);
}

} // namespace
} // namespace lyrelle
