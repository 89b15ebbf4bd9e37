// The window's two waits that a person notices, measured as the person waits.
// Start: from a process's start (exec) until its main window's first frame, and until the home page
// is drawn with its covers, over a stored library of 100,000 tracks; against a minimal Qt Quick
// program (an ApplicationWindow with a menu bar of four menus and a busy indicator) started the same
// way in the same run.
// Section switch: from a click on "Albums" in the sidebar until the albums page is drawn with 2,000
// albums, against making that page alone, in a window of its own, until it is drawn with the same
// albums.
// Headless: offscreen platform, software renderer, medians of several runs after a warm-up.

#include "Audio/AudioEngine.hpp" // before Qt, whose "emit" macro it would trip over
#include "BenchReport.hpp"
#include "Model/AlbumEditService.hpp"
#include "Model/ImportService.hpp"
#include "ModelBench.hpp"
#include "NamedItem.hpp"
#include "Storage/ArtworkStore.hpp"
#include "Views/Common/AppContext.hpp"
#include "Views/Common/ModuleFile.hpp"
#include "Views/Library/Albums/AlbumsPageVM.hpp"
#include "Views/Shell/ViewAssembly.hpp"
#include "Views/Shell/WindowManager.hpp"

#include <QColor>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/QQmlExtensionPlugin>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <vector>

Q_IMPORT_QML_PLUGIN(Lyrelle_ViewsPlugin)

namespace {

using namespace lyrelle;

constexpr int runs = 7;

// Milliseconds from just before `program` starts until each moment it printed ("<name> <steady
// clock ns>" lines).
std::map<std::string, double> startTimes(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const auto started = std::chrono::steady_clock::now().time_since_epoch().count();
    process.start(program, arguments);
    if (!process.waitForFinished(120'000) || process.exitCode() != 0) {
        qFatal("%s did not run to its end", qPrintable(program));
    }
    std::map<std::string, double> times;
    for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 2) {
            times[parts[0].toStdString()] = double(parts[1].toLongLong() - started) / 1e6;
        }
    }
    return times;
}

// The settings and data folder of an account's session stored offline over a synthetic library of
// 100,000 tracks, every track downloaded (an empty file each) and every album's cover in the
// artwork cache (100 distinct pictures).
void storeLibrary(bench::ModelHome& home) {
    const bench::OfflineSession opened = bench::openOfflineSession(home);
    LibraryStore& store = opened.model->session()->store();
    test::buildSyntheticCatalogue(store);
    StorageManager& storage = opened.model->session()->storage();
    for (const std::string& id : store.allTrackIDs()) {
        std::ofstream(storage.fileURL(id + ".flac"));
    }
    store.transaction([](SQLiteConnection& db) {
        db.exec("INSERT OR REPLACE INTO downloads (track_id, state, rel_path, queued_at) "
                "SELECT id, 'done', id || '.flac', 0 FROM tracks");
    });
    const std::filesystem::path pictures = home.folder / "pictures";
    std::filesystem::create_directories(pictures);
    for (int picture = 0; picture < 100; ++picture) {
        QImage image(320, 320, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(picture * 360 / 100, 160, 200));
        image.save(QString::fromStdString((pictures / (std::to_string(picture) + ".jpg")).string()), "JPEG");
    }
    std::vector<std::string> artwork;
    store.withConnection([&](SQLiteConnection& db) {
        artwork = db.query("SELECT DISTINCT artwork_id FROM albums WHERE artwork_id IS NOT NULL", {},
                           [](const SQLRow& row) { return row.text(0); });
    });
    std::filesystem::create_directories(storage.artworkDirectory());
    for (std::size_t at = 0; at < artwork.size(); ++at) {
        if (const auto file = opened.model->session()->artwork().fileURL(artwork[at], 320)) {
            std::filesystem::create_hard_link(pictures / (std::to_string(at % 100) + ".jpg"), *file);
        }
    }
    home.settings.sync();
}

// The sidebar row titled `title`.
QQuickItem* sidebarRow(QQuickItem* root, const QString& title) {
    if (root->objectName() == QStringLiteral("sidebarRow")) {
        if (QQuickItem* text = bench::namedItem(root, QStringLiteral("rowTitle"));
            text && text->property("text").toString() == title) {
            return root;
        }
    }
    for (QQuickItem* child : root->childItems()) {
        if (QQuickItem* found = sidebarRow(child, title)) {
            return found;
        }
    }
    return nullptr;
}

void click(QQuickWindow* window, QPointF at) {
    QMouseEvent press(QEvent::MouseButtonPress, at, window->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(window, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, window->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(window, &release);
}

// Runs the events until `page` (an albums page) has its albums and a frame of `window` has drawn
// them.
void awaitDrawn(QQuickWindow* window, const std::function<QQuickItem*()>& page) {
    bool listed = false;
    bool drawn = false;
    const QMetaObject::Connection frames =
        QObject::connect(window, &QQuickWindow::frameSwapped, [&] { drawn = listed; });
    while (!drawn) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!listed) {
            QQuickItem* shown = page();
            auto* vm = shown ? shown->findChild<AlbumsPageVM*>() : nullptr;
            if (vm && vm->loaded() && !vm->albums()->albums().empty()) {
                listed = true;
                window->update();
            }
        }
    }
    QObject::disconnect(frames);
}

} // namespace

int main(int argc, char* argv[]) {
    bench::drawHeadless();
    QGuiApplication application(argc, argv);

    // (a) Start, the two processes in turns.
    {
        bench::ModelHome home;
        storeLibrary(home);
        const QStringList library{QString::fromStdString(home.folder.path().string())};
        const QString mainProgram = QStringLiteral(LYRELLE_MAIN_WINDOW_START);
        const QString minimalProgram = QStringLiteral(LYRELLE_MINIMAL_WINDOW_START);
        startTimes(mainProgram, library);
        startTimes(minimalProgram, {});
        std::vector<double> firstFrames, homes, minimal;
        for (int run = 0; run < runs; ++run) {
            const auto times = startTimes(mainProgram, library);
            firstFrames.push_back(times.at("first-frame"));
            homes.push_back(times.at("home"));
            minimal.push_back(startTimes(minimalProgram, {}).at("first-frame"));
        }
        const double floor = bench::median(minimal);
        bench::report("exec to the first frame of the main window, 100,000 tracks",
                      bench::median(firstFrames), "ms", floor, "ratio <=", 1.5);
        bench::report("exec to the home page drawn with its covers, 100,000 tracks", bench::median(homes),
                      "ms", floor, "report", 0);
    }

    // (b) A click on "Albums" in the open main window, from the home page.
    bench::DownloadedCatalogue catalogue(
        test::SyntheticCatalogueSize{.artists = 500, .albums = 2000, .tracks = 20000});
    AppModel& model = catalogue.model;
    AppModelActions actions(model);
    NewPlaylistRequest request;
    ImportService imports(model);
    AlbumEditService albumEdits(model);
    QQmlApplicationEngine engine;
    WindowManager windows(engine);
    AppContext context(model, actions, request, &windows, imports, albumEdits);
    context.setAnimationsEnabled(false);
    ViewAssembly::install(engine, context);
    engine.load(ViewAssembly::mainWindow());
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
    QQuickItem* content = window->contentItem();
    // A page that goes is deleted later, which the application's event loop does before it draws
    // again; events processed outside a running loop never do it, so the benchmark deletes them.
    const auto deleteFormerPages = [] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    const auto switchToAlbums = [&] {
        model.setSelection(SidebarItem{SidebarItem::Kind::home, {}});
        while (!bench::namedItem(content, QStringLiteral("homePage")) ||
               bench::namedItem(content, QStringLiteral("albumsPage"))) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            deleteFormerPages();
        }
        window->grabWindow();
        QQuickItem* row = sidebarRow(content, QStringLiteral("Albums"));
        if (!row) {
            qFatal("no sidebar row \"Albums\"");
        }
        const QPointF at = row->mapToScene(QPointF(row->width() / 2, row->height() / 2));
        QElapsedTimer timer;
        timer.start();
        click(window, at);
        awaitDrawn(window, [&] {
            deleteFormerPages();
            return bench::namedItem(content, QStringLiteral("albumsPage"));
        });
        return double(timer.nsecsElapsed()) / 1e6;
    };
    QQmlComponent alone(&engine);
    alone.setData("import QtQuick\nimport Lyrelle.Views\nWindow { width: 1000; height: 700; visible: true }",
                  QUrl());
    std::unique_ptr<QObject> aloneWindow(alone.create());
    auto* pageWindow = qobject_cast<QQuickWindow*>(aloneWindow.get());
    QQmlComponent albums(&engine, moduleFile("Library/Albums/AlbumsPage.qml"));
    if (!pageWindow || !albums.isReady()) {
        // A reference that is not built would measure nothing and report a meaningless ratio.
        std::fprintf(stderr, "the albums page does not load: %s\n", qPrintable(albums.errorString()));
        return 1;
    }
    const auto buildAlone = [&] {
        QElapsedTimer timer;
        timer.start();
        std::unique_ptr<QObject> made(albums.create());
        auto* page = qobject_cast<QQuickItem*>(made.get());
        page->setParentItem(pageWindow->contentItem());
        page->setSize(pageWindow->size());
        awaitDrawn(pageWindow, [&] { return page; });
        return double(timer.nsecsElapsed()) / 1e6;
    };
    switchToAlbums();
    buildAlone();
    std::vector<double> switching, pageAlone;
    for (int run = 0; run < runs; ++run) {
        switching.push_back(switchToAlbums());
        pageAlone.push_back(buildAlone());
    }
    bench::report("click on \"Albums\" to the albums page drawn, 2,000 albums", bench::median(switching),
                  "ms", bench::median(pageAlone), "ratio <=", 1.5);
    return 0;
}
