// The albums page over 100,000 albums: the application model with an account's session open
// offline (so that nothing else writes to its store), over a synthetic catalogue of 10,000 artists,
// 100,000 albums and 100,000 tracks, every track downloaded so that the page's filter (on while
// offline) still lists the whole collection (with an empty file each). Figures, medians of 5 after a warm-up:
// - the page's load, from a new order stored until the page holds the albums (its reloader, the
//   session's page-read thread, the query, the hand-over to the main thread, the model's reset),
//   against the bare `albums` query of the same order and filter (target: at most 1.25x);
// - applying 100,000 albums on the main thread to a model shown by the page's grid: the reset and
//   the grid's first layout (target: at most 16 ms);
// - the heap the filled model holds against the vector of albums alone (target: at most 1.1x).

#include "Audio/AudioEngine.hpp" // before Qt, whose "emit" macro it would trip over
#include "BenchReport.hpp"
#include "Library/LibraryStore.hpp"
#include "Model/AlbumEditService.hpp"
#include "Model/ImportService.hpp"
#include "ModelBench.hpp"
#include "Views/Common/AppContext.hpp"
#include "Views/Common/ViewSettings.hpp"
#include "Views/Library/Albums/AlbumsPageVM.hpp"
#include "Views/Shell/ViewAssembly.hpp"
#include "Views/Shell/WindowManager.hpp"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/QQmlExtensionPlugin>
#include <cstdio>
#include <malloc.h>
#include <vector>

Q_IMPORT_QML_PLUGIN(Lyrelle_ViewsPlugin)

namespace {

using namespace lyrelle;
using namespace std::chrono_literals;

constexpr int runs = 5;

std::size_t heapInUse() {
    return mallinfo2().uordblks;
}

} // namespace

int main(int argc, char* argv[]) {
    bench::drawHeadless();
    QGuiApplication application(argc, argv);
    const bench::DownloadedCatalogue library({.artists = 10000, .albums = 100000, .tracks = 100000});
    AppModel& model = library.model;
    LibraryStore& store = library.store;
    bench::runEvents(500ms);

    AppModelActions actions(model);
    NewPlaylistRequest request;
    ImportService imports(model);
    AlbumEditService albumEdits(model);
    QQmlApplicationEngine engine;
    WindowManager windows(engine);
    AppContext context(model, actions, request, &windows, imports, albumEdits);
    context.setAnimationsEnabled(false);
    ViewAssembly::install(engine, context);
    QQmlComponent component(&engine);
    component.setData(
        "import QtQuick\nimport Lyrelle.Views\n"
        "Window { width: 1200; height: 800; visible: true; AlbumsPage { anchors.fill: parent } }",
        QUrl());
    std::unique_ptr<QObject> made(component.create());
    auto* window = qobject_cast<QQuickWindow*>(made.get());
    if (!window) {
        qFatal("%s", qPrintable(component.errorString()));
    }
    auto* page = window->findChild<AlbumsPageVM*>();
    auto* grid = window->findChild<QQuickItem*>(QStringLiteral("albumGrid"));
    if (!page || !grid) {
        qFatal("the albums page did not load");
    }
    const auto waitForReset = [&](int resets) {
        while (resets > 0) {
            QEventLoop loop;
            QObject::connect(page->albums(), &QAbstractItemModel::modelReset, &loop, &QEventLoop::quit);
            loop.exec();
            --resets;
        }
    };
    while (!page->loaded()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    window->grabWindow();
    const std::size_t listed = page->albums()->albums().size();

    // (a) The load against the bare query, for the same orders in turn.
    const AlbumSort sorts[] = {AlbumSort::title, AlbumSort::artist};
    std::vector<double> loads, queries;
    for (int run = 0; run <= runs; ++run) {
        const AlbumSort sort = sorts[run % 2];
        QElapsedTimer timer;
        timer.start();
        context.viewSettings()->setAlbumSort(
            QString::fromUtf8(text(sort).data(), qsizetype(text(sort).size())));
        waitForReset(1);
        const double load = double(timer.nsecsElapsed()) / 1e6;
        timer.restart();
        const std::vector<Album> bare = store.albums(sort, true, AlbumsPageVM::albumLimit);
        const double query = double(timer.nsecsElapsed()) / 1e6;
        if (run > 0) {
            loads.push_back(load);
            queries.push_back(query);
        }
        if (bare.size() != page->albums()->albums().size()) {
            qFatal("the page lists %zu albums, the query %zu", page->albums()->albums().size(), bare.size());
        }
    }

    // (b) Applying a result: the model's reset and the grid's first layout.
    std::vector<double> applies;
    const std::vector<Album> all = page->albums()->albums();
    for (int run = 0; run <= runs; ++run) {
        std::vector<Album> copy = all;
        QElapsedTimer timer;
        timer.start();
        page->albums()->setAlbums(std::move(copy));
        QMetaObject::invokeMethod(grid, "forceLayout");
        const double spent = double(timer.nsecsElapsed()) / 1e6;
        if (run > 0) {
            applies.push_back(spent);
        }
        window->grabWindow();
    }

    // (c) The heap of the filled model against the vector alone.
    page->albums()->setAlbums({});
    const std::size_t empty = heapInUse();
    std::vector<Album> alone = all;
    const std::size_t vectorBytes = heapInUse() - empty;
    page->albums()->setAlbums(std::move(alone));
    const std::size_t modelBytes = heapInUse() - empty;

    std::printf("  (%zu albums listed)\n", listed);
    bench::report("albums page, loading 100,000 albums, median of 5", bench::median(loads), "ms",
                  bench::median(queries), "ratio <=", 1.25);
    bench::report("albums page, applying 100,000 albums (reset and first layout), median of 5",
                  bench::median(applies), "ms", 0, "<=", 16);
    bench::report("albums page, model heap holding 100,000 albums", double(modelBytes) / 1048576.0, "MiB",
                  double(vectorBytes) / 1048576.0, "ratio <=", 1.1);
}
