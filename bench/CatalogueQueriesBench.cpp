// The catalogue queries on a synthetic catalogue of 100,000 tracks, 10,000 albums and 3,000
// artists, each against a plain read of the same rows in the same run: for each sort, a page of 200
// tracks at the top and after 50,000 rows, against reading the same 200 track rows through the
// order's index alone; the whole album grid for each sort, against reading the 10,000 album rows
// alone; the artists page, against reading the 3,000 artist rows alone. The jump to row 50,000
// (OFFSET) is reported without a target. A query slower than 100 ms prints its query plan.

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
#include <optional>
#include <string>
#include <vector>

namespace lyrelle {
namespace {

constexpr int runs = 15;
constexpr double slowMs = 100;
constexpr std::int64_t pageRows = 200;
constexpr std::int64_t skippedRows = 50000;

void printPlan(LibraryStore& store, const std::string& sql, const SQLParameters& parameters) {
    const auto lines = store.withConnection([&](SQLiteConnection& db) {
        return db.query("EXPLAIN QUERY PLAN " + sql, parameters,
                        [](const SQLRow& row) { return row.text(3); });
    });
    for (const auto& line : lines) {
        std::fputs(("  plan: " + line + "\n").c_str(), stdout);
    }
}

// "(keys) > (?,?,...)" for a page after `after`, or nothing for the top.
std::string afterClause(TrackSort sort, const std::optional<TrackCursor>& after) {
    if (!after) {
        return {};
    }
    std::string marks;
    for (std::size_t i = 0; i < after->keys.size(); ++i) {
        marks += i == 0 ? "?" : ",?";
    }
    return " WHERE (" + std::string(CatalogueSelects::trackKeys(sort)) + ") > (" + marks + ")";
}

void exitUnless(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "%s\n", what);
        std::exit(1);
    }
}

void benchTrackPages(LibraryStore& store) {
    for (const TrackSort sort : {TrackSort::artist, TrackSort::title, TrackSort::recent}) {
        const std::string keys(CatalogueSelects::trackKeys(sort));
        const auto skipped = store.trackPage(sort, false, skippedRows);
        exitUnless(skipped.next.has_value(), "no cursor after 50,000 rows");
        for (const auto& after : {std::optional<TrackCursor>(), skipped.next}) {
            // The same 200 rows of the tracks table, reached through the order's index, without the
            // joins and columns of a page.
            const std::string order = afterClause(sort, after) + " ORDER BY " + keys + " LIMIT ?";
            const std::string pageText = std::string(CatalogueSelects::track) + order;
            const std::string referenceText = "SELECT t.* FROM tracks t" + order;
            std::vector<SQLValue> parameters = after ? after->keys : std::vector<SQLValue>{};
            parameters.emplace_back(pageRows);
            const double reference = bench::medianMilliseconds(runs, [&] {
                store.withConnection([&](SQLiteConnection& db) {
                    return db.query(referenceText, parameters, [](const SQLRow& row) { return row.text(0); });
                });
            });
            std::size_t rows = 0;
            const double value = bench::medianMilliseconds(
                runs, [&] { rows = store.trackPage(sort, false, pageRows, after).tracks.size(); });
            exitUnless(rows == pageRows, "a tracks page returned another number of rows");
            bench::report("tracks." + std::string(text(sort)) + (after ? ".after50000" : ".top"), value, "ms",
                          reference, "ratio <=", 3);
            if (value > slowMs) {
                printPlan(store, pageText, parameters);
            }
        }
        // A jump to a row number walks the rows before it.
        const double jump = bench::medianMilliseconds(
            runs, [&] { return store.tracks(sort, false, pageRows, skippedRows).size(); });
        bench::report("tracks." + std::string(text(sort)) + ".jump50000", jump, "ms", 0, "report", 0);
    }
}

std::string albumGridSQL(AlbumSort sort) {
    return std::string(CatalogueSelects::album) + " ORDER BY " +
           std::string(CatalogueSelects::albumOrder(sort)) + " LIMIT ?";
}

void benchAlbumGrid(LibraryStore& store) {
    const double reference = bench::medianMilliseconds(runs, [&] {
        store.withConnection([](SQLiteConnection& db) {
            return db.query("SELECT al.* FROM albums al ORDER BY al.title_norm", {},
                            [](const SQLRow& row) { return row.text(0); });
        });
    });
    for (const AlbumSort sort : {AlbumSort::artist, AlbumSort::title, AlbumSort::year, AlbumSort::recent}) {
        std::size_t rows = 0;
        const double value =
            bench::medianMilliseconds(runs, [&] { rows = store.albums(sort, false, 10000).size(); });
        exitUnless(rows == 10000, "the album grid returned another number of rows");
        bench::report("albums." + std::string(text(sort)) + ".limit10000", value, "ms", reference,
                      "ratio <=", 3);
        if (value > slowMs) {
            printPlan(store, albumGridSQL(sort), {10000});
        }
    }
}

void benchArtists(LibraryStore& store) {
    const double reference = bench::medianMilliseconds(runs, [&] {
        store.withConnection([](SQLiteConnection& db) {
            return db.query("SELECT a.* FROM artists a ORDER BY a.name_norm", {},
                            [](const SQLRow& row) { return row.text(0); });
        });
    });
    std::size_t rows = 0;
    const double value = bench::medianMilliseconds(runs, [&] { rows = store.artists(false).size(); });
    exitUnless(rows > 2900, "the artists page lost artists");
    bench::report("artists.all", value, "ms", reference, "ratio <=", 3);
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
        benchArtists(store);
    }
    return 0;
}

} // namespace
} // namespace lyrelle

int main() {
    return lyrelle::run();
}
