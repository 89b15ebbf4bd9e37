// The window's two costs that a person notices. Time to the first frame: loading the main window
// (engine, compiled QML module, the spinner) until its first frame is drawn, against an empty
// ApplicationWindow loaded and drawn the same way in the same run. A section switch: from the
// sidebar's selection to the new root page built and the former one deleted, against building the
// same page component alone.
// Headless: offscreen platform, software renderer, medians of several runs after a warm-up.

#include "Audio/AudioEngine.hpp" // before Qt, whose "emit" macro it would trip over
#include "BenchReport.hpp"
#include "ModelBench.hpp"
#include "Views/AppContext.hpp"
#include "Views/WindowManager.hpp"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/QQmlExtensionPlugin>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

Q_IMPORT_QML_PLUGIN(Lyrelle_ViewsPlugin)

namespace {

using namespace lyrelle;

constexpr int runs = 9;

// Milliseconds from the start of `load` until the window it returns has drawn its first frame.
double millisecondsToFirstFrame(const std::function<QQuickWindow*()>& load) {
    QElapsedTimer timer;
    timer.start();
    QQuickWindow* window = load();
    QEventLoop loop;
    QObject::connect(window, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit);
    loop.exec();
    return double(timer.nsecsElapsed()) / 1e6;
}

QQuickWindow* firstWindow(QQmlApplicationEngine& engine) {
    return qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
}

QQuickItem* named(QQuickItem* root, const QString& name) {
    if (root->objectName() == name) {
        return root;
    }
    for (QQuickItem* child : root->childItems()) {
        if (QQuickItem* found = named(child, name)) {
            return found;
        }
    }
    return nullptr;
}

} // namespace

int main(int argc, char* argv[]) {
    bench::drawHeadless();
    QGuiApplication application(argc, argv);
    bench::ViewsModel views;
    AppModel& model = views.model;

    const auto loadMain = [&] {
        auto engine = std::make_unique<QQmlApplicationEngine>();
        WindowManager windows(*engine);
        AppContext context(model, views.actions, views.request, &windows);
        context.install(*engine);
        const double spent = millisecondsToFirstFrame([&] {
            engine->load(QUrl(QStringLiteral("qrc:/Lyrelle/Views/qml/Main.qml")));
            return firstWindow(*engine);
        });
        engine.reset();
        return spent;
    };
    const auto loadEmpty = [] {
        QQmlApplicationEngine engine;
        return millisecondsToFirstFrame([&] {
            engine.loadData("import QtQuick.Controls\n"
                            "ApplicationWindow { visible: true; width: 1240; height: 800 }");
            return firstWindow(engine);
        });
    };
    loadMain();
    loadEmpty();
    std::vector<double> main, empty;
    for (int run = 0; run < runs; ++run) {
        main.push_back(loadMain());
        empty.push_back(loadEmpty());
    }
    const double mainFrame = bench::median(main);
    const double emptyFrame = bench::median(empty);
    bench::report("time to the first frame of the main window", mainFrame, "ms", emptyFrame, "ratio <=", 1.5);

    // A section switch in the open main window, home ↔ albums.
    model.setPhase(AppModel::Phase::ready);
    QQmlApplicationEngine engine;
    WindowManager windows(engine);
    AppContext context(model, views.actions, views.request, &windows);
    context.setAnimationsEnabled(false);
    context.install(engine);
    engine.load(QUrl(QStringLiteral("qrc:/Lyrelle/Views/qml/Main.qml")));
    QQuickItem* content = firstWindow(engine)->contentItem();
    // A page that goes is deleted later, which the application's event loop does before it draws
    // again; events processed outside a running loop never do it, so the benchmark deletes them
    // itself. Without that, every former page stayed alive, still following the model.
    const auto deleteFormerPages = [] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    const auto switchToAlbums = [&] {
        model.setSelection(SidebarItem{SidebarItem::Kind::home, {}});
        QCoreApplication::processEvents();
        deleteFormerPages();
        QElapsedTimer timer;
        timer.start();
        model.setSelection(SidebarItem{SidebarItem::Kind::albums, {}});
        while (!named(content, QStringLiteral("albumsPage"))) {
            QCoreApplication::processEvents();
        }
        // The home page goes too before the albums page can be drawn.
        deleteFormerPages();
        return double(timer.nsecsElapsed()) / 1e6;
    };
    QQmlComponent albums(&engine, QUrl(QStringLiteral("qrc:/Lyrelle/Views/qml/AlbumsPage.qml")));
    if (!albums.isReady()) {
        // A reference that is not built would measure nothing and report a meaningless ratio.
        std::fprintf(stderr, "the albums page does not load: %s\n", qPrintable(albums.errorString()));
        return 1;
    }
    const auto buildAlone = [&] {
        QElapsedTimer timer;
        timer.start();
        std::unique_ptr<QObject> page(albums.create());
        const double spent = double(timer.nsecsElapsed()) / 1e6;
        return spent;
    };
    switchToAlbums();
    buildAlone();
    std::vector<double> switching, alone;
    for (int run = 0; run < runs; ++run) {
        switching.push_back(switchToAlbums());
        alone.push_back(buildAlone());
    }
    bench::report("section switch to the albums page", bench::median(switching), "ms", bench::median(alone),
                  "ratio <=", 1.3);
    return 0;
}
