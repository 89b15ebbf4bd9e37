// The composition root: builds the system's objects, hands them to the application model and runs
// the event loop. The main window does not exist yet: the application logs its phases, shows its
// tray icon, answers the desktop's media controls and quits from the tray menu, over D-Bus, on
// Ctrl+C or SIGTERM. A second launch hands its files to the running one and exits.

#include "Audio/AudioEngine.hpp"
#include "Base/Log.hpp"
#include "Base/SerialQueue.hpp"
#include "Model/AppModel.hpp"
#include "Model/AppShell.hpp"
#include "Model/DownloadsNotification.hpp"
#include "Model/NowPlayingBridge.hpp"
#include "Model/SingleInstance.hpp"
#include "Model/SleepWatcher.hpp"
#include "Model/SystemAudioOutputs.hpp"
#include "Model/UserDefaults.hpp"
#include "Server/Connectivity.hpp"
#include "Server/CredentialStore.hpp"
#include "TerminationSignals.hpp"
#include "TrayIcon.hpp"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QMetaEnum>
#include <QSettings>
#include <QStandardPaths>
#include <memory>

using namespace lyrelle;

namespace {

// The files named on the command line, as the desktop passes them (paths or file URLs).
QList<QUrl> launchFiles(const QStringList& arguments) {
    QList<QUrl> files;
    for (const QString& argument : arguments.mid(1)) {
        files.append(QUrl::fromUserInput(argument, QDir::currentPath(), QUrl::AssumeLocalFile));
    }
    return files;
}

} // namespace

int main(int argc, char* argv[]) {
    TerminationSignals::blockInEveryThread();
    QApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Lyrelle"));
    QCoreApplication::setApplicationName(AppModel::isDebugBuild ? QStringLiteral("Lyrelle Debug")
                                                                : QStringLiteral("Lyrelle"));
    QCoreApplication::setApplicationVersion(QStringLiteral(LYRELLE_VERSION));
    // Closing the last window leaves the player running; it quits from its menu.
    QApplication::setQuitOnLastWindowClosed(false);

    const QList<QUrl> files = launchFiles(QCoreApplication::arguments());
    SingleInstance instance(QDBusConnection::sessionBus());
    if (!instance.isPrimary()) {
        if (instance.handOver(files)) {
            return 0;
        }
        Log::info("app", "another instance holds the application's name but does not answer");
        return 1;
    }

    QSettings settings;
    UserDefaults defaults(settings);
    if constexpr (AppModel::isDebugBuild) {
        defaults.adoptArguments(QCoreApplication::arguments(), AppModel::launchOverrideKeys());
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

    Log::info("app", "started without a window; the tray menu or Ctrl+C quits");
    shell.openFiles(files);
    model.start();
    return QCoreApplication::exec();
}
