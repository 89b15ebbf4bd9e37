// The catalogue queries on a synthetic catalogue of 100,000 tracks, 10,000 albums and 3,000
// artists, each against a plain query on the same tables in the same run: a page of 200 tracks at
// offsets 0 and 50,000 for each sort, and the whole album grid for each sort. A query slower than
// 100 ms prints its query plan, for a later schema version to weigh an index.

#include "BenchReport.hpp"
#include "Library/CatalogueSelects.hpp"
#include "Library/LibraryStore.hpp"
#include "Support/CatalogueBuilder.hpp"
#include "Support/TempDir.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace lyrelle {
namespace {

constexpr int runs = 5;
constexpr double slowMs = 100;

void printPlan(LibraryStore& store, const std::string& sql, const SQLParameters& parameters) {
    const auto lines = store.withConnection([&](SQLiteConnection& db) {
        return db.query("EXPLAIN QUERY PLAN " + sql, parameters,
                        [](const SQLRow& row) { return row.text(3); });
    });
    for (const auto& line : lines) {
        std::fputs(("  plan: " + line + "\n").c_str(), stdout);
    }
}

std::string trackPageSQL(TrackSort sort) {
    return std::string(CatalogueSelects::track) + " ORDER BY " +
           std::string(CatalogueSelects::trackOrder(sort)) + " LIMIT ? OFFSET ?";
}

std::string albumGridSQL(AlbumSort sort) {
    return std::string(CatalogueSelects::album) + " ORDER BY " +
           std::string(CatalogueSelects::albumOrder(sort)) + " LIMIT ?";
}

void benchTrackPages(LibraryStore& store) {
    for (const std::int64_t offset : {0, 50000}) {
        const double reference = bench::medianMilliseconds(runs, [&] {
            store.withConnection([&](SQLiteConnection& db) {
                return db.query("SELECT id FROM tracks ORDER BY title_norm LIMIT 200 OFFSET ?", {offset},
                                [](const SQLRow& row) { return row.text(0); });
            });
        });
        for (const TrackSort sort : {TrackSort::artist, TrackSort::title, TrackSort::recent}) {
            std::size_t rows = 0;
            const double value = bench::medianMilliseconds(
                runs, [&] { rows = store.tracks(sort, false, 200, offset).size(); });
            if (rows != 200) {
                std::fprintf(stderr, "tracks page returned %zu rows\n", rows);
                std::exit(1);
            }
            bench::report("tracks." + std::string(text(sort)) + ".offset" + std::to_string(offset), value,
                          "ms", reference, "ratio <=", 3);
            if (value > slowMs) {
                printPlan(store, trackPageSQL(sort), {200, offset});
            }
        }
    }
}

void benchAlbumGrid(LibraryStore& store) {
    const double reference = bench::medianMilliseconds(runs, [&] {
        store.withConnection([](SQLiteConnection& db) {
            return db.query(
                "SELECT a.id, (SELECT count(*) FROM tracks t WHERE t.album_id = a.id) FROM albums a "
                "ORDER BY a.title_norm",
                {}, [](const SQLRow& row) { return row.integer(1); });
        });
    });
    for (const AlbumSort sort : {AlbumSort::artist, AlbumSort::title, AlbumSort::year, AlbumSort::recent}) {
        std::size_t rows = 0;
        const double value =
            bench::medianMilliseconds(runs, [&] { rows = store.albums(sort, false, 10000).size(); });
        if (rows != 10000) {
            std::fprintf(stderr, "album grid returned %zu rows\n", rows);
            std::exit(1);
        }
        bench::report("albums." + std::string(text(sort)) + ".limit10000", value, "ms", reference,
                      "ratio <=", 3);
        if (value > slowMs) {
            printPlan(store, albumGridSQL(sort), {10000});
        }
    }
}

int run() {
    const test::TempDir folder;
    {
        LibraryStore store(folder / "library.sqlite");
        const auto start = std::chrono::steady_clock::now();
        test::buildSyntheticCatalogue(store);
        const double buildMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        std::printf("synthetic catalogue: %lld artists, %lld albums, %lld tracks, built in %lld ms\n",
                    static_cast<long long>(store.counts().artists),
                    static_cast<long long>(store.counts().albums),
                    static_cast<long long>(store.trackCount(false)), static_cast<long long>(buildMs));
        benchTrackPages(store);
        benchAlbumGrid(store);
    }
    return 0;
}

} // namespace
} // namespace lyrelle

int main() {
    return lyrelle::run();
}
