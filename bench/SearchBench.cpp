// LibraryStore::search on the synthetic catalogue (3,000 artists, 10,000 albums, 100,000 tracks)
// written through the delta writes, each figure against a plain query in the same run:
// - selective words (each matching under 1 % of the tracks) against a naive
//   "SELECT id FROM tracks WHERE title_norm LIKE '%word%'" scan;
// - a word in every track's genre, so bm25 ranks all of them, against the bare FTS5 query
//   "SELECT rowid FROM search WHERE search MATCH ? ORDER BY bm25(search, 10, 4, 3, 1) LIMIT 80".
// Medians for the first, 95th percentiles for the second. The plain scans of the album titles and
// artist names that every search makes are timed too, as the floor under the first figure.

#include "BenchReport.hpp"
#include "Library/TextNorm.hpp"
#include "Support/TempDir.hpp"
#include "SyntheticPages.hpp"

#include <cstdio>
#include <filesystem>
#include <string>
#include <unordered_set>

namespace lyrelle {
namespace {

constexpr int rounds = 30;

// Words of track titles whose prefix match hits between 20 and 1,000 tracks of the index.
std::vector<std::string> selectiveWords(LibraryStore& store, const bench::SyntheticCatalogue& catalogue) {
    std::vector<std::string> words;
    std::unordered_set<std::string> seen;
    for (std::size_t i = 0; i < catalogue.tracks.size() && words.size() < 20; i += 997) {
        for (const auto& word : LibraryStore::searchWords(TextNorm::norm(catalogue.tracks[i].title))) {
            if (word.size() < 4 || !seen.insert(word).second) {
                continue;
            }
            const auto hits = store.withConnection([&](SQLiteConnection& db) {
                return db.scalarInt("SELECT count(*) FROM search WHERE search MATCH ?", {"\"" + word + "\"*"})
                    .value_or(0);
            });
            if (hits >= 20 && hits < 1000) {
                words.push_back(word);
            }
        }
    }
    return words;
}

double median(std::vector<double> times) {
    return bench::percentile(std::move(times), 0.5);
}

int run(const std::filesystem::path& dir) {
    const auto catalogue = bench::readSyntheticCatalogue(dir / "source.sqlite");
    LibraryStore store(dir / "library.sqlite");
    for (const auto& page : bench::pagesOf(catalogue, 100)) {
        store.apply(page);
    }

    const auto words = selectiveWords(store, catalogue);
    std::vector<double> searchTimes;
    std::vector<double> scanTimes;
    std::size_t found = 0;
    for (int round = 0; round < 3; ++round) {
        for (const auto& word : words) {
            searchTimes.push_back(
                bench::elapsedMs([&] { found += store.search(word, false).tracks.size(); }));
            scanTimes.push_back(bench::elapsedMs([&] {
                store.withConnection([&](SQLiteConnection& db) {
                    found += db.query("SELECT id FROM tracks WHERE title_norm LIKE ?", {"%" + word + "%"},
                                      [](const SQLRow& row) { return row.text(0); })
                                 .size();
                });
            }));
        }
    }
    bench::report("search, " + std::to_string(words.size()) + " selective words (median)",
                  median(searchTimes), "ms", median(scanTimes), "<=", 0.1);

    // The floor under the figure above: the substring scans of the album titles and artist names
    // that the answer needs whatever the index does.
    std::vector<double> floorTimes;
    for (const auto& word : words) {
        floorTimes.push_back(bench::elapsedMs([&] {
            store.withConnection([&](SQLiteConnection& db) {
                const auto row = [](const SQLRow& row) { return row.text(0); };
                found +=
                    db.query("SELECT id FROM albums WHERE title_norm LIKE ?", {"%" + word + "%"}, row).size();
                found +=
                    db.query("SELECT id FROM artists WHERE name_norm LIKE ?", {"%" + word + "%"}, row).size();
            });
        }));
    }
    bench::report("album and artist substring scans alone (median)", median(floorTimes), "ms",
                  median(scanTimes), "report", 0);

    const auto every = TextNorm::norm(bench::commonGenre);
    const auto expression = "\"" + every + "\"*";
    const std::string bare =
        "SELECT rowid FROM search WHERE search MATCH ? ORDER BY bm25(search, 10, 4, 3, 1) LIMIT 80";
    std::vector<double> rankedTimes;
    std::vector<double> bareTimes;
    store.search(every, false);
    for (int round = 0; round < rounds; ++round) {
        rankedTimes.push_back(bench::elapsedMs([&] { found += store.search(every, false).tracks.size(); }));
        bareTimes.push_back(bench::elapsedMs([&] {
            store.withConnection([&](SQLiteConnection& db) {
                found +=
                    db.query(bare, {expression}, [](const SQLRow& row) { return row.integer(0); }).size();
            });
        }));
    }
    bench::report("search, a word in all 100,000 tracks (p95)", bench::percentile(rankedTimes, 0.95), "ms",
                  bench::percentile(bareTimes, 0.95), "<=", 1.5);
    bench::report("search, a word in all 100,000 tracks (median)", median(rankedTimes), "ms",
                  median(bareTimes), "<=", 1.5);
    std::fputs(("  rows read: " + std::to_string(found) + "\n").c_str(), stdout);
    return 0;
}

} // namespace
} // namespace lyrelle

int main() {
    try {
        const lyrelle::test::TempDir dir;
        return lyrelle::run(dir.path());
    } catch (const std::exception& error) {
        std::fputs((std::string("failed: ") + error.what() + "\n").c_str(), stderr);
        return 1;
    }
}
