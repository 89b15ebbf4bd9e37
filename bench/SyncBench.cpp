// The sync engine's catalogue pull from the server double on loopback (in a child process, so that
// the server's catalogue counts neither in this process's memory nor on its CPU), each figure against
// the same work without the network in the same run:
// - a full pull of 50,000 tracks in pages of 1,000 through SyncEngine.sync, against applying the same
//   pages, decoded beforehand, with the store's delta write, then the full reconcile, as the pull
//   does (target: at most 1.5x the time);
// - the peak growth of the resident set during a full pull of 100,000 tracks in pages of 1,000,
//   against its growth with one of those pages decoded plus its growth with the id sets of the
//   whole catalogue, which is what a full pull holds at most (target: at most 2x); and, reported
//   only, against the page alone.

#include "BenchReport.hpp"
#include "Library/LibraryStore.hpp"
#include "Server/APIClient.hpp"
#include "ServerDouble/SyncRoutes.hpp"
#include "ServerProcess.hpp"
#include "Session/SyncEngine.hpp"
#include "Support/SignedInStore.hpp"
#include "Support/TempDir.hpp"
#include "SyntheticPages.hpp"

#include <cstdio>
#include <fstream>
#include <malloc.h>
#include <string>
#include <unordered_set>
#include <vector>

namespace lyrelle {
namespace {

constexpr std::size_t pageSize = 1000;
constexpr double mebibyte = 1024.0 * 1024.0;

bench::ServerProcess::Install catalogue(int artists, int albums, int tracks) {
    return [=](test::ServerDouble& server) {
        auto routes = std::make_shared<test::SyncRoutes>(server);
        routes->setPageSize(pageSize);
        routes->addCatalogue(artists, albums, tracks);
        return std::shared_ptr<void>(std::move(routes));
    };
}

// A field of /proc/self/status ("VmRSS", "VmHWM"), in bytes.
double statusBytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(field + ":")) {
            return std::stod(line.substr(field.size() + 1)) * 1024;
        }
    }
    throw std::runtime_error("no " + field + " in /proc/self/status");
}

// Gives freed memory back to the system and starts a new peak from the current resident set.
double settledResidentBytes() {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    return statusBytes("VmRSS");
}

// What an account needs to pull: a signed-in client and a fresh store.
struct Account {
    explicit Account(const std::string& baseURL)
        : client(baseURL, test::signedInStore(baseURL), connectivity) {}

    Connectivity connectivity;
    APIClient client;
    test::TempDir temp;
    LibraryStore store{temp / "library.sqlite"};
};

// The id sets a full pull of the catalogue gathers, as the server double names its items.
LibraryStore::CatalogueIDs catalogueIDs(int artists, int albums, int tracks) {
    LibraryStore::CatalogueIDs ids;
    const auto fill = [](std::unordered_set<std::string>& set, const char* prefix, int count) {
        for (int i = 0; i < count; ++i) {
            set.insert(prefix + std::to_string(i));
        }
    };
    fill(ids.artists, "ar", artists);
    fill(ids.albums, "al", albums);
    fill(ids.tracks, "t", tracks);
    return ids;
}

void peakGrowthOfAFullPull(const std::string& baseURL) {
    Account account(baseURL);
    SyncEngine engine(account.store, account.client, nullptr, {}, {});
    // Connected, with the client's and the store's first allocations made.
    account.client.get<WirePlayPage>("library/history", {{"limit", "1"}});
    account.store.value("library.rev");

    double before = settledResidentBytes();
    auto page = account.client.get<WireLibraryDelta>("library/sync", {{"since", "0"}});
    const double onePage = statusBytes("VmRSS") - before;
    page = {};

    before = settledResidentBytes();
    auto ids = catalogueIDs(3000, 10000, 100000);
    const double idSets = statusBytes("VmRSS") - before;
    ids = {};

    before = settledResidentBytes();
    const double seconds = bench::elapsedMs([&] { engine.sync(true).get(); }) / 1000;
    const double pull = statusBytes("VmHWM") - before;

    std::printf("  (%lld tracks pulled in %.1f s; one page decoded: %.1f MiB, the id sets: %.1f MiB)\n",
                static_cast<long long>(account.store.counts().tracks), seconds, onePage / mebibyte,
                idSets / mebibyte);
    // What a full pull holds at most: one page and the ids of the whole catalogue.
    bench::report("full pull of 100,000 tracks, peak resident growth", pull / mebibyte, "MiB",
                  (onePage + idSets) / mebibyte, "ratio <=", 2);
    bench::report("full pull of 100,000 tracks, peak resident growth against one page alone", pull / mebibyte,
                  "MiB", onePage / mebibyte, "report", 0);
}

// The pages a full pull receives, decoded.
std::vector<WireLibraryDelta> decodedPages(APIClient& client) {
    std::vector<WireLibraryDelta> pages;
    for (std::int64_t since = 0;;) {
        pages.push_back(client.get<WireLibraryDelta>("library/sync", {{"since", std::to_string(since)}}));
        const WireLibraryDelta& page = pages.back();
        if (!page.more || page.rev <= since) {
            return pages;
        }
        since = page.rev;
    }
}

// Each page in its own transaction, then the reconcile with every id received, as a full pull does.
void applyDirectly(LibraryStore& store, const std::vector<WireLibraryDelta>& pages) {
    LibraryStore::CatalogueIDs received;
    for (const WireLibraryDelta& page : pages) {
        store.transaction([&](SQLiteConnection& db) { LibraryStore::writeLibraryDelta(db, page); });
        store.notifyChanged();
        for (const auto& artist : page.artists) {
            received.artists.insert(artist.id);
        }
        for (const auto& album : page.albums) {
            received.albums.insert(album.id);
        }
        for (const auto& track : page.tracks) {
            received.tracks.insert(track.id);
        }
    }
    store.transaction([&](SQLiteConnection& db) { LibraryStore::writePrune(db, received); });
    store.notifyChanged();
    store.setValue("library.lastFull", "1700000000");
}

void timeOfAFullPull(const std::string& baseURL) {
    Account decoder(baseURL);
    const std::vector<WireLibraryDelta> pages = decodedPages(decoder.client);
    double pull = 1e300;
    double direct = 1e300;
    for (int round = 0; round < 3; ++round) {
        {
            Account account(baseURL);
            SyncEngine engine(account.store, account.client, nullptr, {}, {});
            pull = std::min(pull, bench::elapsedMs([&] { engine.sync(true).get(); }));
        }
        {
            Account account(baseURL);
            direct = std::min(direct, bench::elapsedMs([&] { applyDirectly(account.store, pages); }));
        }
    }
    std::printf("  (%zu pages)\n", pages.size());
    bench::report("full pull of 50,000 tracks in pages of 1,000 from loopback", pull, "ms", direct,
                  "ratio <=", 1.5);
}

} // namespace
} // namespace lyrelle

int main() {
    using namespace lyrelle;
    // Both fork before this process starts a thread.
    const bench::ServerProcess fiftyThousand(catalogue(1500, 5000, 50000));
    const bench::ServerProcess hundredThousand(catalogue(3000, 10000, 100000));
    // First, while nothing this process freed can hide the pull's growth.
    peakGrowthOfAFullPull(hundredThousand.baseURL());
    timeOfAFullPull(fiftyThousand.baseURL());
}
