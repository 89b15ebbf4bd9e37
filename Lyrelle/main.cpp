// The composition root: builds the system's objects, hands them to the application model, loads the
// views over it and runs the event loop; the model starts once the window shows its spinner. The
// tray icon's menu, the window's menu, the desktop's media controls, Ctrl+C and SIGTERM all quit
// through the shell, which first stops the downloads. A second launch hands its files to the running
// one and exits; one that cannot reach it, but finds its data folder in use, says so and exits.

#include "Audio/AudioEngine.hpp"
#include "Base/Log.hpp"
#include "Base/SerialQueue.hpp"
#include "CommandLine.hpp"
#include "Model/AlbumEditService.hpp"
#include "Model/AppModel.hpp"
#include "Model/AppShell.hpp"
#include "Model/DownloadsNotification.hpp"
#include "Model/ImportService.hpp"
#include "Model/NowPlayingBridge.hpp"
#include "Model/SingleInstance.hpp"
#include "Model/SleepWatcher.hpp"
#include "Model/SystemAudioOutputs.hpp"
#include "Model/UserDefaults.hpp"
#include "Platform/ApplicationId.hpp"
#include "Platform/DataFolderLock.hpp"
#include "Server/Connectivity.hpp"
#include "Server/CredentialStore.hpp"
#include "TerminationSignals.hpp"
#include "TrayIcon.hpp"
#include "Views/Common/AppContext.hpp"
#include "Views/Common/AppModelActions.hpp"
#include "Views/Common/NewPlaylistRequest.hpp"
#include "Views/Shell/QtTranslations.hpp"
#include "Views/Shell/ViewAssembly.hpp"
#include "Views/Shell/WindowManager.hpp"

#include <QApplication>
#include <QDBusConnection>
#include <QIcon>
#include <QMetaEnum>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QSettings>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindow>
#include <QtQml/QQmlExtensionPlugin>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

Q_IMPORT_QML_PLUGIN(Lyrelle_ViewsPlugin)

using namespace lyrelle;

namespace {

// Why this launch ends at once, for whoever started it.
void refuseToRun(const QString& text) {
    std::fputs((text + QLatin1Char('\n')).toUtf8().constData(), stderr);
}

QString applicationName() {
    return AppModel::isDebugBuild ? QStringLiteral("Lyrelle Debug") : QStringLiteral("Lyrelle");
}

const QStringList& launchOverrideOptions() {
    static const QStringList none;
    return AppModel::isDebugBuild ? AppModel::launchOverrideKeys() : none;
}

// Prints what --help or --version asks for; false for a launch that runs or is refused.
bool answered(const CommandLine& line) {
    if (line.action == CommandLine::Action::showHelp) {
        const QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Lyrelle"),
                                 applicationName());
        std::fputs(CommandLine::usage(settings.fileName()).toUtf8().constData(), stdout);
        return true;
    }
    if (line.action == CommandLine::Action::showVersion) {
        std::fputs(CommandLine::version().toUtf8().constData(), stdout);
        return true;
    }
    return false;
}

QStringList argumentsOf(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    return arguments;
}

} // namespace

int main(int argc, char* argv[]) {
    // Help and the version need no display: they are answered before the toolkit opens one.
    if (answered(CommandLine::parse(argumentsOf(argc, argv), launchOverrideOptions()))) {
        return 0;
    }
    TerminationSignals::blockInEveryThread();
    QApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Lyrelle"));
    QCoreApplication::setApplicationName(applicationName());
    QCoreApplication::setApplicationVersion(QStringLiteral(LYRELLE_VERSION));
    // The desktop matches the windows to the installed entry by it (name and icon on Wayland); the
    // icon is for window managers that read it from the window (X11).
    QGuiApplication::setDesktopFileName(QString::fromLatin1(desktopEntryId));
    QGuiApplication::setWindowIcon(
        QIcon(QStringLiteral(":/icons/") + QString::fromLatin1(desktopEntryId) + QStringLiteral(".svg")));
    // Closing the window quits only where no tray icon can stand in for it (see below).
    QApplication::setQuitOnLastWindowClosed(false);

    // The toolkit has taken its own options (-platform, -style…) out of the arguments by now.
    const CommandLine line = CommandLine::parse(QCoreApplication::arguments(), launchOverrideOptions());
    if (answered(line)) {
        return 0;
    }
    if (line.action == CommandLine::Action::refuse) {
        refuseToRun(line.refusal);
        return 2;
    }
    const QList<QUrl>& files = line.files;
    SingleInstance instance(QDBusConnection::sessionBus());
    if (!instance.isPrimary()) {
        if (instance.handOver(files)) {
            return 0;
        }
        refuseToRun(QStringLiteral("Lyrelle est déjà ouvert mais ne répond pas ; cette fenêtre se ferme."));
        return 1;
    }

    QSettings settings;
    UserDefaults defaults(settings);
    if constexpr (AppModel::isDebugBuild) {
        defaults.adoptArguments(QCoreApplication::arguments(), AppModel::launchOverrideKeys());
    }
    // An instance this one could not reach (no session bus, another session of the user) may run on
    // the same data folder; both would send the same queued changes to the server.
    std::optional<DataFolderLock> dataFolderLock;
    const std::filesystem::path dataFolder = AppModel::dataDirectory(defaults);
    try {
        dataFolderLock = DataFolderLock::acquire(dataFolder);
        if (!dataFolderLock) {
            refuseToRun(QStringLiteral("Lyrelle est déjà ouvert sur le dossier de données « %1 » ; cette "
                                       "fenêtre se ferme.")
                            .arg(QString::fromStdString(dataFolder.string())));
            return 1;
        }
    } catch (const std::exception& error) {
        // The sessions will fail on that folder and say so; the player can still play opened files.
        Log::info("app", std::string("the data folder cannot be locked: ") + error.what());
    }
    auto engine = std::make_unique<AudioEngine>();
    auto outputs = std::make_unique<SystemAudioOutputs>(*engine);
    const Timings timings{};
    AppModel model(defaults,
                   AppModel::Parts{
                       .connectivity = std::make_unique<Connectivity>(),
                       .engine = std::move(engine),
                       .outputs = std::move(outputs),
                       .credentials = AppModel::makeCredentialStore(defaults),
                       .work = std::make_unique<SerialQueue>("lyrelle.app.work"),
                       .timings = timings,
                       .notifier = std::make_unique<DownloadsNotification>(QDBusConnection::sessionBus()),
                   });
    QObject::connect(&model, &AppModel::phaseChanged, [&model] {
        const char* name = QMetaEnum::fromType<AppModel::Phase>().valueToKey(int(model.phase()));
        Log::info("app", std::string("phase: ") + name);
    });

    AppShell shell(model, [&model](const QList<QUrl>& opened) { model.openFiles(opened); });
    QObject::connect(&instance, &SingleInstance::filesOpened, &shell, &AppShell::openFiles);
    QObject::connect(&instance, &SingleInstance::activated, &shell, &AppShell::raiseRequested);
    QObject::connect(&shell, &AppShell::readyToQuit, &application, &QCoreApplication::quit);

    // The administration's uploads and album edits go on after their panes close; they stop before
    // the model goes.
    ImportService imports(model);
    AlbumEditService albumEdits(model);

    // Drops and the window's actions go to the model itself.
    AppModelActions actions(model);
    NewPlaylistRequest request;
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    auto views = std::make_unique<QQmlApplicationEngine>();
    QObject::connect(views.get(), &QQmlEngine::quit, &shell, &AppShell::quit);
    WindowManager windows(*views);
    AppContext context(model, actions, request, &windows, imports, albumEdits);
    ViewAssembly::install(*views, context);
    views->load(ViewAssembly::mainWindow());
    // After the engine's first load, which installs Qt's catalogue of the system's language: the last
    // installed answers first.
    const QtTranslations qtTexts;
    auto* window =
        views->rootObjects().isEmpty() ? nullptr : qobject_cast<QWindow*>(views->rootObjects().first());
    if (!window) {
        return 1;
    }
    QObject::connect(&shell, &AppShell::raiseRequested, window, [window] {
        window->show();
        window->raise();
        window->requestActivate();
    });
    // With a tray icon the player keeps running without its window; without one, closing it quits.
    QObject::connect(window, &QWindow::visibleChanged, &shell, [&shell](bool visible) {
        if (!visible && !QSystemTrayIcon::isSystemTrayAvailable()) {
            shell.quit();
        }
    });

    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    NowPlayingBridge nowPlaying(
        model, QDBusConnection::sessionBus(),
        NowPlayingBridge::Options{
            .spoolDirectory = std::filesystem::path(runtime.toStdString()) / "lyrelle" / "now-playing",
            .tick = timings.tick,
        });
    QObject::connect(&nowPlaying, &NowPlayingBridge::quitRequested, &shell, &AppShell::quit);
    QObject::connect(&nowPlaying, &NowPlayingBridge::raiseRequested, &shell, &AppShell::raiseRequested);

    SleepWatcher sleep(QDBusConnection::systemBus(), SleepWatcher::Options{});
    QObject::connect(&sleep, &SleepWatcher::woke, &shell, &AppShell::wake);

    TrayIcon tray(shell);
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::received, &shell, &AppShell::quit);

    shell.openFiles(files);
    // After the first frame is queued, so the spinner shows while the model starts.
    QTimer::singleShot(0, &model, [&model] { model.start(); });
    const int status = QCoreApplication::exec();
    // The windows and their views go before the objects they read.
    views.reset();
    return status;
}
