// The library pages' reload during a sync: the albums page over 100,000 albums is open while 50
// store writes land in a row (a sync pass rewriting 50,000 tracks, one page of 1,000 per
// transaction, each write followed by the store's change signal). The real model turns the signals
// into library revisions, the page's reloader into album queries on the session's page-read thread.
// Figures, worst or median of 5 rounds, each timing the writes with and without the page, in turns:
// - the albums queries that reach the store from the first write until the page has settled, against
//   the 50 writes (target: at most 5);
// - the time of the 50 writes with the page open against without it (target: at most 1.2x).

#include "Audio/AudioEngine.hpp"
#include "BenchReport.hpp"
#include "Library/LibraryStore.hpp"
#include "Model/AppModel.hpp"
#include "Model/AppliedRuns.hpp"
#include "Model/LibraryReloader.hpp"
#include "Model/StoreBridge.hpp"
#include "ModelBench.hpp"
#include "Session/LibrarySession.hpp"
#include "Support/CatalogueBuilder.hpp"
#include "SyntheticPages.hpp"

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

using namespace lyrelle;
using namespace std::chrono_literals;

constexpr int writes = 50;
constexpr std::size_t tracksPerWrite = 1000;
constexpr int rounds = 5;

// The albums page as its loader will be: the whole collection in the stored order, counted each
// time the query reaches the store.
class AlbumsPage final : public QObject {
public:
    AlbumsPage(AppModel& model, StoreBridge& bridge)
        : bridge_(bridge), reloader_(model, [this](const auto& run) { load(run); }) {
        reloader_.show(QStringLiteral("artist"));
    }

    std::atomic<int> queries = 0;
    std::size_t albumCount = 0;
    std::uint64_t newestApplied = 0;
    std::uint64_t runCount() const { return reloader_.runCount(); }

private:
    void load(const LibraryReloader::Run& run) {
        bridge_.fetch(
            *this, run.stop,
            [this](LibraryStore& store) {
                ++queries;
                // The whole collection, as online: offline here only keeps the model from syncing.
                return store.albums(AlbumSort::artist, false, 100000);
            },
            [number = run.number](AlbumsPage& page, std::vector<Album> albums) {
                if (page.applied_.admit("albums", number)) {
                    page.albumCount = albums.size();
                    page.newestApplied = number;
                }
            });
    }

    StoreBridge& bridge_;
    AppliedRuns applied_;
    LibraryReloader reloader_;
};

// The 50 writes on a thread of their own, as a sync pass makes them, while the main thread runs its
// events; their time in milliseconds.
double syncWrites(LibraryStore& store, const std::vector<WireLibraryDelta>& pages) {
    std::atomic<bool> done = false;
    double spent = 0;
    std::jthread sync([&] {
        spent = bench::elapsedMs([&] {
            for (const WireLibraryDelta& page : pages) {
                store.transaction([&](SQLiteConnection& db) { LibraryStore::writeLibraryDelta(db, page); });
                store.notifyChanged();
            }
        });
        done = true;
    });
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return spent;
}

// Until the page has applied the run of the latest revision.
void settle(AlbumsPage& page) {
    bench::runEvents(500ms);
    while (page.newestApplied != page.runCount()) {
        bench::runEvents(50ms);
    }
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    bench::ModelHome home;
    const bench::OfflineSession opened = bench::openOfflineSession(home);
    AppModel& model = *opened.model;
    LibraryStore& store = model.session()->store();
    test::buildSyntheticCatalogue(store, {.artists = 10000, .albums = 100000, .tracks = 100000});
    const bench::SyntheticCatalogue catalogue = bench::readCatalogue(store);
    std::vector<WireLibraryDelta> pages(writes);
    for (std::size_t i = 0; i < writes * tracksPerWrite; ++i) {
        pages[i / tracksPerWrite].tracks.push_back(catalogue.tracks[i]);
    }
    for (std::size_t page = 0; page < pages.size(); ++page) {
        pages[page].since = static_cast<std::int64_t>(page);
        pages[page].rev = static_cast<std::int64_t>(page + 1);
    }
    const double query =
        bench::medianMilliseconds(3, [&] { store.albums(AlbumSort::artist, false, 100000); });
    bench::runEvents(300ms);

    SessionStoreBridge bridge(model);
    std::vector<double> without;
    std::vector<double> with;
    int worstQueries = 0;
    for (int round = 0; round < rounds; ++round) {
        // Odd rounds time the page first, so that neither side always runs on a fresher database.
        if (round % 2 == 0) {
            without.push_back(syncWrites(store, pages));
            bench::runEvents(500ms);
        }
        {
            AlbumsPage page(model, bridge);
            settle(page);
            const int before = page.queries;
            with.push_back(syncWrites(store, pages));
            settle(page);
            worstQueries = std::max(worstQueries, page.queries - before);
            std::printf("  round %d: with the page %.0f ms, %d albums queries, %zu albums\n", round + 1,
                        with.back(), page.queries - before, page.albumCount);
        }
        if (round % 2 == 1) {
            bench::runEvents(500ms);
            without.push_back(syncWrites(store, pages));
        }
        std::printf("  round %d: without the page %.0f ms\n", round + 1, without.back());
    }
    std::ranges::sort(without);
    std::ranges::sort(with);
    std::printf("  (albums query of 100,000 albums alone: %.0f ms)\n", query);
    bench::report("albums page reload, albums queries during 50 store writes, worst of 5", worstQueries,
                  "queries", writes, "<=", 5);
    bench::report("albums page reload, 50 store writes with the page open, median of 5",
                  with[with.size() / 2], "ms", without[without.size() / 2], "ratio <=", 1.2);
}
