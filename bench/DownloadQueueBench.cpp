// DownloadManager.resumeAll over 50,000 paused rows (in a table that also holds 50,000 done rows),
// against one "UPDATE downloads SET state = 'queued' WHERE state = 'paused'" over the same rows in
// the same run. Before each timed call every row that either side queued is paused again (not
// timed); the two sides alternate and the fastest of 7 rounds of each counts. The manager finds the
// application offline, so its pump returns at once and only the requeue is measured. Target: at
// most 5x. For comparison, the row-by-row form (the paused rows listed, then one state write per
// row, each its own statement and change signal) is timed once.

#include "BenchReport.hpp"
#include "Library/LibraryStore.hpp"
#include "Server/Connectivity.hpp"
#include "Storage/DownloadManager.hpp"
#include "Storage/StorageManager.hpp"
#include "Support/TempDir.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace lyrelle {
namespace {

constexpr int pausedRows = 50'000;
constexpr int doneRows = 50'000;
constexpr int rounds = 7;

std::int64_t count(LibraryStore& store, std::string_view sql) {
    return store.withConnection([&](SQLiteConnection& db) { return db.scalarInt(sql).value_or(-1); });
}

void pauseAgain(LibraryStore& store) {
    store.withConnection(
        [](SQLiteConnection& db) { db.run("UPDATE downloads SET state = 'paused' WHERE state = 'queued'"); });
}

template <class Work> double timedMs(Work&& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

int run() {
    const test::TempDir folder;
    LibraryStore store(folder / "data" / "library.sqlite");
    store.transaction([](SQLiteConnection& db) {
        for (int row = 0; row < pausedRows + doneRows; ++row) {
            db.run(
                "INSERT INTO downloads (track_id, state, error, attempts, queued_at) VALUES (?, ?, ?, ?, ?)",
                {"track-" + std::to_string(row), row < pausedRows ? "paused" : "done",
                 row % 3 == 0 ? SQLValue("Le serveur a répondu 500.") : SQLValue(nullptr), row % 4,
                 1700000000.0 + row});
        }
    });
    Connectivity connectivity;
    connectivity.setForcedOffline(true);
    StorageManager storage(folder / "data", folder / "Music", "bench");
    DownloadManager manager(
        store, connectivity, storage,
        [](const std::string&, std::stop_token, const DownloadManager::ProgressReport&) {}, 3);

    double best = 1e300;
    double reference = 1e300;
    for (int round = 0; round < rounds; ++round) {
        pauseAgain(store);
        best = std::min(best, timedMs([&] { manager.resumeAll(); }));
        if (count(store, "SELECT count(*) FROM downloads WHERE state = 'queued'") != pausedRows) {
            std::fputs("resumeAll did not queue every paused row\n", stderr);
            return 1;
        }
        pauseAgain(store);
        reference = std::min(reference, timedMs([&] {
                                 store.withConnection([](SQLiteConnection& db) {
                                     db.run("UPDATE downloads SET state = 'queued' WHERE state = 'paused'");
                                 });
                             }));
    }
    bench::report("resumeAll over 50,000 paused rows", best, "ms", reference, "ratio <=", 5);

    pauseAgain(store);
    const double rowByRow = timedMs([&] {
        for (const DownloadItem& item : store.downloads(std::vector{DownloadState::paused}, 100'000)) {
            store.setDownloadState(item.trackID, DownloadState::queued, std::nullopt, false);
        }
    });
    bench::report("row by row, for comparison", rowByRow, "ms", reference, "report", 0);
    return 0;
}

} // namespace
} // namespace lyrelle

int main() {
    return lyrelle::run();
}
