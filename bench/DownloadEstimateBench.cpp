// The figures behind the estimate shown before the whole library is kept offline (downloadBacklog:
// how many live tracks are not downloaded yet and their size) on the synthetic catalogue of 100,000
// tracks, a third of them downloaded and a seventh queued, against one plain aggregate query over
// the same tables in the same run. Loading every live track to add up its size, the way the estimate
// was first described, is reported beside it.

#include "BenchReport.hpp"
#include "Library/LibraryStore.hpp"
#include "Support/CatalogueBuilder.hpp"
#include "Support/TempDir.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace lyrelle {
namespace {

constexpr int runs = 7;

LibraryStore::DownloadBacklog aggregate(LibraryStore& store) {
    return store.withConnection([](SQLiteConnection& db) {
        return db
            .query("SELECT count(*), coalesce(sum(size_bytes), 0) FROM tracks t WHERE removed_remote = 0 AND "
                   "NOT EXISTS (SELECT 1 FROM downloads d WHERE d.track_id = t.id AND d.state = 'done' AND "
                   "d.rel_path IS NOT NULL)",
                   {},
                   [](const SQLRow& row) {
                       return LibraryStore::DownloadBacklog{row.integer(0), row.integer(1)};
                   })
            .front();
    });
}

int run() {
    const test::TempDir folder;
    LibraryStore store(folder / "library.sqlite");
    test::buildSyntheticCatalogue(store);
    store.transaction([](SQLiteConnection& db) {
        db.exec("INSERT OR REPLACE INTO downloads (track_id, state, rel_path, queued_at) "
                "SELECT id, 'done', id || '.flac', rowid FROM tracks WHERE rowid % 3 = 0;"
                "INSERT OR REPLACE INTO downloads (track_id, state, queued_at) "
                "SELECT id, 'queued', rowid FROM tracks WHERE rowid % 3 <> 0 AND rowid % 7 = 0");
    });
    std::printf("catalogue: %lld tracks\n", static_cast<long long>(store.trackCount(false)));

    // Timed in turns, so that a change of the machine's load weighs on both alike.
    LibraryStore::DownloadBacklog expected;
    LibraryStore::DownloadBacklog backlog;
    std::vector<double> referenceTimes;
    std::vector<double> valueTimes;
    for (int i = 0; i < runs; ++i) {
        referenceTimes.push_back(bench::medianMilliseconds(1, [&] { expected = aggregate(store); }));
        valueTimes.push_back(bench::medianMilliseconds(1, [&] { backlog = store.downloadBacklog(); }));
    }
    std::ranges::sort(referenceTimes);
    std::ranges::sort(valueTimes);
    const double reference = referenceTimes[runs / 2];
    const double value = valueTimes[runs / 2];
    std::int64_t loadedBytes = 0;
    const double loading =
        bench::medianMilliseconds(3, [&] { loadedBytes = store.bytesNeeded(store.allTrackIDs()); });
    if (backlog != expected || loadedBytes != expected.bytes || expected.tracks == 0) {
        std::fputs("the estimate differs from the aggregate query\n", stderr);
        return 1;
    }
    bench::report("library download estimate, 100,000 tracks", value, "ms", reference, "ratio <=", 2);
    bench::report("library download estimate by loading every track, 100,000 tracks", loading, "ms",
                  reference, "report", 0);
    return 0;
}

} // namespace
} // namespace lyrelle

int main() {
    return lyrelle::run();
}
