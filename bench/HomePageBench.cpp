// The home page over a large library: the application model with an account's session open offline
// (so that nothing else writes to its store), over a synthetic catalogue of 2,000 artists, 20,000
// albums and 200,000 tracks, every track downloaded so that the page's filter (on while offline)
// still reads the whole collection (with an empty file each), and 10,000 plays. Figure, medians of 5
// after a warm-up: a new page's load, from its making until it is loaded (its reloader, the four
// reads one after the other on the session's page-read thread, each hand-over to the main thread
// and each list's reset), against the same four store queries called in a row (target: at most
// 1.2x).

#include "Audio/AudioEngine.hpp" // before Qt, whose "emit" macro it would trip over
#include "BenchReport.hpp"
#include "Library/LibraryStore.hpp"
#include "Model/AlbumEditService.hpp"
#include "Model/ImportService.hpp"
#include "ModelBench.hpp"
#include "Views/Common/AppContext.hpp"
#include "Views/Common/AppModelActions.hpp"
#include "Views/Common/NewPlaylistRequest.hpp"
#include "Views/Library/Home/HomeVM.hpp"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <cstdio>
#include <vector>

namespace {

using namespace lyrelle;
using namespace std::chrono_literals;

constexpr int runs = 5;

} // namespace

int main(int argc, char* argv[]) {
    bench::drawHeadless();
    QGuiApplication application(argc, argv);
    const bench::DownloadedCatalogue library({.artists = 2000, .albums = 20000, .tracks = 200000});
    AppModel& model = library.model;
    LibraryStore& store = library.store;
    store.transaction([](SQLiteConnection& db) {
        db.exec("INSERT INTO plays (id, track_id, played_at) "
                "SELECT 'p' || rowid, id, 1700000000 + rowid FROM tracks WHERE rowid % 20 = 0");
    });
    bench::runEvents(500ms);

    AppModelActions actions(model);
    NewPlaylistRequest request;
    ImportService imports(model);
    AlbumEditService albumEdits(model);
    AppContext context(model, actions, request, nullptr, imports, albumEdits);

    std::vector<double> loads, queries;
    std::size_t shown = 0;
    for (int run = 0; run <= runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        HomeVM page;
        page.setContext(&context);
        while (!page.loaded()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        const double load = double(timer.nsecsElapsed()) / 1e6;
        shown = page.recentAlbums()->albums()->albums().size() +
                page.downloadedAlbums()->albums()->albums().size() +
                page.recentlyPlayed()->rows()->tracks().size();

        timer.restart();
        const LibraryStats stats = store.stats();
        const std::vector<Album> recent = store.albums(AlbumSort::recent, true, HomeVM::shelfLimit);
        const std::vector<Album> downloaded = store.albums(AlbumSort::recent, true, HomeVM::shelfLimit);
        const std::vector<Track> played = store.recentlyPlayed(HomeVM::recentlyPlayedLimit, true);
        const double query = double(timer.nsecsElapsed()) / 1e6;
        if (stats != page.stats() || recent.size() + downloaded.size() + played.size() != shown) {
            qFatal("the page shows other results than the queries");
        }
        if (run > 0) {
            loads.push_back(load);
            queries.push_back(query);
        }
    }

    std::printf("  (%zu albums and tracks shown)\n", shown);
    bench::report("home page, loading over 20,000 albums and 200,000 tracks, median of 5",
                  bench::median(loads), "ms", bench::median(queries), "ratio <=", 1.2);
}
