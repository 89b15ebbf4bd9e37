// missingPinnedTrackIDs, which the synchronisation engine runs after every pass, on the synthetic
// catalogue of 100,000 tracks with one pinned playlist of 5,000 entries and no library pin, against
// the plain count of live tracks without a downloads row on the same tables in the same run. (The
// tests check that it finds what the correlated form of the query finds; that form costs tracks x
// pinned entries, over a minute here, so it is not timed.)

#include "BenchReport.hpp"
#include "Library/LibraryStore.hpp"
#include "Support/CatalogueBuilder.hpp"
#include "Support/TempDir.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace lyrelle {
namespace {

constexpr int runs = 5;

std::int64_t scalar(LibraryStore& store, std::string_view sql) {
    return store.withConnection([&](SQLiteConnection& db) { return db.scalarInt(sql).value_or(-1); });
}

int run() {
    const test::TempDir folder;
    {
        LibraryStore store(folder / "library.sqlite");
        test::buildSyntheticCatalogue(store);
        store.transaction([](SQLiteConnection& db) {
            db.exec("INSERT INTO playlist_entries (entry_id, playlist_id, track_id, position) "
                    "SELECT 'e' || rowid, 'pl-pinned', id, rowid FROM tracks WHERE rowid % 20 = 0;"
                    "INSERT INTO pins (kind, id) VALUES ('playlist', 'pl-pinned')");
        });
        std::printf("catalogue: %lld tracks, pinned playlist of %lld entries\n",
                    static_cast<long long>(store.trackCount(false)),
                    static_cast<long long>(scalar(store, "SELECT count(*) FROM playlist_entries")));

        const double reference = bench::medianMilliseconds(runs, [&] {
            scalar(store,
                   "SELECT count(*) FROM tracks t WHERE t.removed_remote = 0 AND NOT EXISTS (SELECT 1 FROM "
                   "downloads d WHERE d.track_id = t.id)");
        });
        std::size_t missing = 0;
        const double value =
            bench::medianMilliseconds(runs, [&] { missing = store.missingPinnedTrackIDs().size(); });
        if (missing == 0) {
            std::fputs("missingPinnedTrackIDs returned nothing\n", stderr);
            return 1;
        }
        bench::report("missingPinnedTrackIDs.playlist5000", value, "ms", reference, "ratio <=", 2);
    }
    return 0;
}

} // namespace
} // namespace lyrelle

int main() {
    return lyrelle::run();
}
