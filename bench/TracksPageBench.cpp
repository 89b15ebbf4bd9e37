// The tracks page over 100,000 tracks: the application model with an account's session open
// offline (so that nothing else writes to its store), over a synthetic catalogue of 1,000 artists,
// 10,000 albums and 100,000 tracks, every track downloaded so that the page's filter (on while
// offline) still lists them all (with an empty file each). Figures, medians of 5 after a warm-up:
// - the page's load, from a new order stored until the page holds the tracks (its reloader, the
//   session's page-read thread, the query, the hand-over to the main thread, the model's reset),
//   against the bare `tracks` query of the same order and filter (target: at most 1.25x);
// - applying 100,000 tracks on the main thread to the model the page's list shows: the reset and
//   the list's first layout (target: at most 16 ms);
// - the 95th percentile of frame times while the page's list flicks 60 pixels a frame (after a
//   first pass that has asked whether each track is on this computer), against a plain ListView of
//   the same row height with two Texts over the same model, in the same run (target: at most 2x);
// - "Lecture aléatoire": how many copies of the list the page makes on its way to `playShuffled`
//   (target: none; the list itself is handed over).
// Headless: offscreen platform, software renderer, each frame forced with grabWindow.

#include "Audio/AudioEngine.hpp" // before Qt, whose "emit" macro it would trip over
#include "BenchReport.hpp"
#include "Library/LibraryStore.hpp"
#include "Model/AlbumEditService.hpp"
#include "Model/ImportService.hpp"
#include "ModelBench.hpp"
#include "Views/Common/AppContext.hpp"
#include "Views/Common/ViewSettings.hpp"
#include "Views/FakeAppActions.hpp"
#include "Views/Library/Tracks/TracksPageVM.hpp"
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
#include <memory>
#include <vector>

Q_IMPORT_QML_PLUGIN(Lyrelle_ViewsPlugin)

namespace {

using namespace lyrelle;
using namespace std::chrono_literals;

constexpr int runs = 5;

// The window holding `qml` (imports included).
std::unique_ptr<QObject> make(QQmlEngine& engine, const QByteArray& qml, const QVariantMap& properties = {}) {
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Lyrelle.Views\n" + qml, QUrl());
    std::unique_ptr<QObject> made(component.createWithInitialProperties(properties));
    if (!qobject_cast<QQuickWindow*>(made.get())) {
        qFatal("%s", qPrintable(component.errorString()));
    }
    return made;
}

// The 95th percentile of frame times, in milliseconds, while `list` moves down 60 pixels a frame:
// moving it (the rows it makes) and drawing the frame.
double flickP95(QQuickWindow& window, QQuickItem& list) {
    return bench::flickP95([&](double y) {
        QElapsedTimer timer;
        timer.start();
        list.setProperty("contentY", y);
        QCoreApplication::processEvents();
        window.grabWindow();
        return double(timer.nsecsElapsed()) / 1e6;
    });
}

} // namespace

int main(int argc, char* argv[]) {
    bench::drawHeadless();
    QGuiApplication application(argc, argv);
    const bench::DownloadedCatalogue library({.artists = 1000, .albums = 10000, .tracks = 100000});
    AppModel& model = library.model;
    LibraryStore& store = library.store;
    bench::runEvents(500ms);

    // Recorded operations: "Lecture aléatoire" must not start 100,000 empty files playing.
    test::FakeAppActions actions;
    NewPlaylistRequest request;
    ImportService imports(model);
    AlbumEditService albumEdits(model);
    QQmlApplicationEngine engine;
    WindowManager windows(engine);
    AppContext context(model, actions, request, &windows, imports, albumEdits);
    context.setAnimationsEnabled(false);
    ViewAssembly::install(engine, context);
    const std::unique_ptr<QObject> made =
        make(engine, "Window { width: 1000; height: 700; visible: true; color: \"white\"\n"
                     "  TracksView { anchors.fill: parent } }");
    auto* window = qobject_cast<QQuickWindow*>(made.get());
    auto* page = window->findChild<TracksPageVM*>();
    auto* list = window->findChild<QQuickItem*>(QStringLiteral("trackList"));
    if (!page || !list) {
        qFatal("the tracks page did not load");
    }
    TrackListModel& rows = *page->list()->rows();
    const auto waitForReset = [&] {
        QEventLoop loop;
        QObject::connect(&rows, &QAbstractItemModel::modelReset, &loop, &QEventLoop::quit);
        loop.exec();
    };
    // The first load shows its first page, then adds the others.
    while (!page->loaded() || rows.tracks().size() < std::size_t(store.trackCount(true))) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    window->grabWindow();
    const std::size_t listed = rows.tracks().size();

    // (a) The load against the bare query, for the same orders in turn.
    const TrackSort sorts[] = {TrackSort::title, TrackSort::artist};
    std::vector<double> loads, queries;
    for (int run = 0; run <= runs; ++run) {
        const TrackSort sort = sorts[run % 2];
        QElapsedTimer timer;
        timer.start();
        context.viewSettings()->setTrackSort(
            QString::fromUtf8(text(sort).data(), qsizetype(text(sort).size())));
        waitForReset();
        const double load = double(timer.nsecsElapsed()) / 1e6;
        timer.restart();
        const std::vector<Track> bare = store.tracks(sort, true, TracksPageVM::trackLimit, 0);
        const double query = double(timer.nsecsElapsed()) / 1e6;
        if (run > 0) {
            loads.push_back(load);
            queries.push_back(query);
        }
        if (bare != rows.tracks()) {
            qFatal("the page lists %zu tracks, the query %zu", rows.tracks().size(), bare.size());
        }
    }

    // (b) Applying a result: the model's reset and the list's first layout.
    std::vector<double> applies;
    const std::vector<Track> all = rows.tracks();
    for (int run = 0; run <= runs; ++run) {
        std::vector<Track> copy = all;
        QElapsedTimer timer;
        timer.start();
        rows.setTracks(std::move(copy));
        QMetaObject::invokeMethod(list, "forceLayout");
        const double spent = double(timer.nsecsElapsed()) / 1e6;
        if (run > 0) {
            applies.push_back(spent);
        }
        window->grabWindow();
    }

    // (c) Flicking the page's list against a plain list of the same row height over the same model.
    const double rowHeight =
        list->property("contentItem").value<QQuickItem*>()->childItems().value(0)->height();
    const double pageFrame = flickP95(*window, *list);
    const std::unique_ptr<QObject> plain =
        make(engine,
             "Window { width: 1000; height: 700; visible: true; color: \"white\"\n"
             "  required property var rows\n"
             "  required property real rowHeight\n"
             "  ListView { anchors.fill: parent; model: rows\n"
             "    delegate: Item { required property string title; required property string artistName\n"
             "      width: ListView.view.width; height: rowHeight\n"
             "      Text { x: 16; y: 4; text: title }\n"
             "      Text { x: 16; y: rowHeight / 2 + 2; text: artistName } } } }",
             {{"rows", QVariant::fromValue(&rows)}, {"rowHeight", rowHeight}});
    auto* plainWindow = qobject_cast<QQuickWindow*>(plain.get());
    const double plainFrame = flickP95(*plainWindow, *plainWindow->contentItem()->childItems().value(0));

    // (d) "Lecture aléatoire" hands the shown list over.
    page->shuffle();
    const int copies = actions.shuffled == &rows.tracks() ? 0 : 1;

    std::printf("  (%zu tracks listed, rows %.0f px high)\n", listed, rowHeight);
    bench::report("tracks page, loading 100,000 tracks, median of 5", bench::median(loads), "ms",
                  bench::median(queries), "ratio <=", 1.25);
    bench::report("tracks page, applying 100,000 tracks (reset and first layout), median of 5",
                  bench::median(applies), "ms", 0, "<=", 16);
    bench::report("tracks page, p95 frame time flicking 100,000 track rows", pageFrame, "ms", plainFrame,
                  "ratio <=", 2);
    bench::report("tracks page, copies of 100,000 tracks handed to Lecture aléatoire", copies, "copies", 0,
                  "<=", 0);
}
