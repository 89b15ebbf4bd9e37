// The application's window as a process starts it, for the window benchmark: over the settings and
// data folder given as its argument (an account's session stored offline, the library built by the
// benchmark), the model and the compiled main window as the application makes them, with a silent
// audio engine in place of the system's. Prints the steady clock (nanoseconds) when the first frame
// is drawn ("first-frame"), then when a frame shows the home page with every cover of its cards
// ("home"), then quits.

#include "Audio/AudioEngine.hpp" // before Qt, whose "emit" macro it would trip over
#include "Base/SerialQueue.hpp"
#include "Model/AlbumEditService.hpp"
#include "Model/ImportService.hpp"
#include "ModelBench.hpp"
#include "NamedItem.hpp"
#include "Views/Artwork/ArtworkItem.hpp"
#include "Views/Common/AppContext.hpp"
#include "Views/Shell/ViewAssembly.hpp"
#include "Views/Shell/WindowManager.hpp"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>
#include <chrono>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(Lyrelle_ViewsPlugin)

namespace {

using namespace lyrelle;

void print(const char* what) {
    std::printf("%s %lld\n", what,
                static_cast<long long>(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::fflush(stdout);
}

// Counts the artwork items below `root` that name a picture, and those that show it.
void countCovers(QQuickItem* root, int& named, int& shown) {
    if (auto* artwork = qobject_cast<ArtworkItem*>(root); artwork && !artwork->artworkID().isEmpty()) {
        ++named;
        shown += artwork->hasImage() ? 1 : 0;
    }
    for (QQuickItem* child : root->childItems()) {
        countCovers(child, named, shown);
    }
}

} // namespace

int main(int argc, char* argv[]) {
    QGuiApplication application(argc, argv);
    if (argc < 2) {
        return 2;
    }
    QSettings settings(QString::fromLocal8Bit(argv[1]) + QStringLiteral("/Lyrelle.conf"),
                       QSettings::IniFormat);
    UserDefaults defaults(settings);
    const std::string server = defaults.string(QStringLiteral("serverURL")).value_or(QString()).toStdString();
    AppModel model(defaults, bench::modelParts(
                                 std::make_unique<MemoryCredentialStore>(Credential{
                                     server, "tok", "csrf",
                                     Account{"u1", "a@example.org", "Ann", "listener", false}, std::nullopt}),
                                 std::make_unique<SerialQueue>("lyrelle.bench.work")));
    AppModelActions actions(model);
    NewPlaylistRequest request;
    ImportService imports(model);
    AlbumEditService albumEdits(model);
    QQmlApplicationEngine engine;
    WindowManager windows(engine);
    AppContext context(model, actions, request, &windows, imports, albumEdits);
    ViewAssembly::install(engine, context);
    model.start();
    engine.load(ViewAssembly::mainWindow());
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
    if (!window) {
        return 1;
    }
    bool first = true;
    bool coversShown = false;
    QObject::connect(window, &QQuickWindow::frameSwapped, &application, [&] {
        if (first) {
            print("first-frame");
            first = false;
        }
        if (coversShown) {
            print("home");
            QCoreApplication::exit(0);
        }
    });
    // Looked for between frames; once every cover shows, the next frame drawn is the one that shows
    // them all.
    QTimer look;
    look.setInterval(5);
    QObject::connect(&look, &QTimer::timeout, &application, [&] {
        QQuickItem* home = bench::namedItem(window->contentItem(), QStringLiteral("homePage"));
        if (!home) {
            return;
        }
        int covers = 0;
        int shown = 0;
        countCovers(home, covers, shown);
        if (covers > 0 && shown == covers) {
            coversShown = true;
            look.stop();
            window->update();
        }
    });
    look.start();
    const int status = QGuiApplication::exec();
    model.teardownSession();
    return status;
}
