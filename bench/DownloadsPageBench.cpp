// The downloads page's list of 100,000 downloads. Applying a load: the list already shows the
// previous load, and the new one has one more download at the top of its section (the usual
// reload after a download ends), for 100,000 finished downloads (400 of them shown) and for 100,000
// waiting ones (a whole library queued, all shown); against LibraryStore.downloads reading those
// rows in the same run, which the load does off the main thread. Target: at most 25 % of the read.
// A live progress report of one running download with 100,000 rows listed, against the same report
// with 100 rows. Target: at most 1.2x. The fastest of several rounds of each counts.

#include "BenchReport.hpp"
#include "Library/LibraryStore.hpp"
#include "Support/TempDir.hpp"
#include "Views/Downloads/DownloadListModel.hpp"

#include <chrono>
#include <string>
#include <vector>

namespace lyrelle {
namespace {

constexpr int rows = 100'000;
constexpr int rounds = 5;

template <class Work> double timedMs(Work&& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The downloads of a store holding `rows` rows in `state`, one more than the store held before.
std::vector<DownloadItem> fill(const test::TempDir& folder, const char* state) {
    LibraryStore store(folder / state / "library.sqlite");
    store.transaction([&](SQLiteConnection& db) {
        for (int row = 0; row < rows; ++row) {
            db.run("INSERT INTO downloads (track_id, state, bytes_received, bytes_total, queued_at, completed_at) "
                   "VALUES (?, ?, ?, ?, ?, ?)",
                   {"track-" + std::to_string(row), state, 9'000'000, 9'000'000, 1700000000.0 + row,
                    std::string_view(state) == "done" ? SQLValue(1700100000.0 + row) : SQLValue(nullptr)});
        }
    });
    double best = 1e300;
    std::vector<DownloadItem> items;
    for (int round = 0; round < rounds; ++round) {
        best = std::min(best, timedMs([&] { items = store.downloads(std::nullopt, rows); }));
    }
    std::printf("(read of %d %s rows: %.1f ms)\n", rows, state, best);
    return items;
}

void applying(const test::TempDir& folder, const char* state, const char* name) {
    const std::vector<DownloadItem> after = fill(folder, state);
    // The read, once more, for the reference.
    LibraryStore again(folder / state / "library.sqlite");
    double read = 1e300;
    for (int round = 0; round < rounds; ++round) {
        read = std::min(read, timedMs([&] { (void)again.downloads(std::nullopt, rows); }));
    }
    const std::vector<DownloadItem> before(after.begin() + 1, after.end());
    double apply = 1e300;
    for (int round = 0; round < rounds; ++round) {
        DownloadListModel model;
        model.setItems(before);
        std::vector<DownloadItem> load = after;
        apply = std::min(apply, timedMs([&] { model.setItems(std::move(load)); }));
    }
    bench::report(name, apply, "ms", read, "ratio <=", 0.25);
}

double liveUpdateMicroseconds(int listed) {
    std::vector<DownloadItem> items;
    for (int row = 0; row < listed; ++row) {
        items.push_back({.trackID = "track-" + std::to_string(row),
                         .state = row < 3 ? DownloadState::downloading : DownloadState::queued});
    }
    DownloadListModel model;
    model.setItems(std::move(items));
    std::int64_t received = 0;
    return bench::fastestMicrosecondsPerCall(20'000, rounds, [&] {
        received += 1000;
        model.setLive({{"track-1", LiveProgress{received, 9'000'000, 250'000}}});
    });
}

int run() {
    const test::TempDir folder;
    applying(folder, "done", "downloads page, apply a load of 100,000 finished downloads");
    applying(folder, "queued", "downloads page, apply a load of 100,000 waiting downloads");
    const double small = liveUpdateMicroseconds(100);
    const double large = liveUpdateMicroseconds(rows);
    bench::report("downloads page, live progress of one download among 100,000 rows", large, "us", small,
                  "ratio <=", 1.2);
    return 0;
}

} // namespace
} // namespace lyrelle

int main() {
    return lyrelle::run();
}
