// LibraryStore::search on the synthetic catalogue (3,000 artists, 10,000 albums, 100,000 tracks)
// written through the delta writes, each figure against a plain query in the same run:
// - selective words (each matching under 1 % of the tracks) against the same three lists written
//   as plain SQL over FTS5 (the shared SELECTs with the MATCH, bm25 order and LIKE filters in their
//   simplest form), read into the same values;
// - a word in every track's genre, so bm25 ranks all of them, against the bare FTS5 query
//   "SELECT rowid FROM search WHERE search MATCH ? ORDER BY bm25(search, 10, 4, 3, 1) LIMIT 80";
// - a pasted query of 4,000 words (about 40 kB) against the search of its first words alone.
// Medians, and 95th percentiles for the second. The plain scans of the album titles and artist
// names that every search makes are timed too, as the floor under the first figure.

#include "BenchReport.hpp"
#include "Library/CatalogueSelects.hpp"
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

// The three lists of a search for one word, as plain SQL over FTS5 would give them.
std::size_t plainSearch(LibraryStore& store, const std::string& word) {
    const std::string expression = "\"" + word + "\"*";
    const std::string pattern = "%" + word + "%";
    const std::string tracks =
        std::string(CatalogueSelects::track) +
        " JOIN search s ON s.rowid = t.rowid WHERE search MATCH ? ORDER BY bm25(search, "
        "10, 4, 3, 1) LIMIT 80";
    const std::string albums =
        std::string(CatalogueSelects::album) +
        " WHERE (al.title_norm LIKE ?1 ESCAPE '\\' OR al.artist_key LIKE ?1 ESCAPE "
        "'\\') ORDER BY (al.title_norm LIKE ?1 ESCAPE '\\') DESC, al.title_norm LIMIT 24";
    const std::string artists = std::string(CatalogueSelects::artist) +
                                " WHERE a.name_norm LIKE ? ESCAPE '\\' ORDER BY a.name_norm LIMIT 12";
    return store.withConnection([&](SQLiteConnection& db) {
        return db.query(tracks, {expression},
                        [](const SQLRow& row) { return LibraryStore::decodeTrackRow(row, 0); })
                   .size() +
               db.query(albums, {pattern}, LibraryStore::decodeAlbumRow).size() +
               db.query(artists, {pattern}, LibraryStore::decodeArtistRow).size();
    });
}

int run(const std::filesystem::path& dir) {
    const auto catalogue = bench::readSyntheticCatalogue(dir / "source.sqlite");
    LibraryStore store(dir / "library.sqlite");
    for (const auto& page : bench::pagesOf(catalogue, 100)) {
        store.apply(page);
    }

    const auto words = selectiveWords(store, catalogue);
    std::vector<double> searchTimes;
    std::vector<double> plainTimes;
    std::size_t found = 0;
    for (int round = 0; round < 3; ++round) {
        for (const auto& word : words) {
            searchTimes.push_back(bench::elapsedMs([&] {
                const auto results = store.search(word, false);
                found += results.tracks.size() + results.albums.size() + results.artists.size();
            }));
            plainTimes.push_back(bench::elapsedMs([&] { found += plainSearch(store, word); }));
        }
    }
    bench::report("search, " + std::to_string(words.size()) +
                      " selective words, vs plain SQL over FTS5 (median)",
                  median(searchTimes), "ms", median(plainTimes), "ratio <=", 1.25);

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
                  median(plainTimes), "report", 0);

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
                  bench::percentile(bareTimes, 0.95), "ratio <=", 1.5);
    bench::report("search, a word in all 100,000 tracks (median)", median(rankedTimes), "ms",
                  median(bareTimes), "ratio <=", 1.5);

    // A page pasted into the search box: only its first words count, and reading the rest is linear.
    std::string pasted;
    for (std::size_t i = 0; pasted.size() < 40'000; i += 7) {
        pasted += catalogue.tracks[i % catalogue.tracks.size()].title + ' ';
    }
    const auto kept = LibraryStore::searchWords(TextNorm::norm(pasted));
    std::string firstWords;
    for (const auto& word : kept) {
        firstWords += word + ' ';
    }
    std::vector<double> pastedTimes;
    std::vector<double> firstWordsTimes;
    for (int round = 0; round < 10; ++round) {
        pastedTimes.push_back(bench::elapsedMs([&] { found += store.search(pasted, false).tracks.size(); }));
        firstWordsTimes.push_back(
            bench::elapsedMs([&] { found += store.search(firstWords, false).tracks.size(); }));
    }
    bench::report("search, a pasted 40 kB query vs its first " + std::to_string(kept.size()) +
                      " words (median)",
                  median(pastedTimes), "ms", median(firstWordsTimes), "ratio <=", 2);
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
