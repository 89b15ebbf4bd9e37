// The composition root: builds the system's objects, hands them to the application model and runs
// the event loop. The main window does not exist yet: the application logs its phases and quits on
// Ctrl+C or SIGTERM.

#include "Audio/AudioEngine.hpp"
#include "Base/Log.hpp"
#include "Base/SerialQueue.hpp"
#include "Model/AppModel.hpp"
#include "Model/SystemAudioOutputs.hpp"
#include "Model/UserDefaults.hpp"
#include "Server/Connectivity.hpp"
#include "Server/CredentialStore.hpp"
#include "TerminationSignals.hpp"

#include <QGuiApplication>
#include <QMetaEnum>
#include <QSettings>
#include <memory>

using namespace lyrelle;

int main(int argc, char* argv[]) {
    TerminationSignals::blockInEveryThread();
    QGuiApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Lyrelle"));
    QCoreApplication::setApplicationName(AppModel::isDebugBuild ? QStringLiteral("Lyrelle Debug")
                                                                : QStringLiteral("Lyrelle"));
    QCoreApplication::setApplicationVersion(QStringLiteral(LYRELLE_VERSION));

    QSettings settings;
    UserDefaults defaults(settings);
    if constexpr (AppModel::isDebugBuild) {
        defaults.adoptArguments(QCoreApplication::arguments(), AppModel::launchOverrideKeys());
    }
    auto engine = std::make_unique<AudioEngine>();
    auto outputs = std::make_unique<SystemAudioOutputs>(*engine);
    AppModel model(defaults, AppModel::Parts{
                                 .connectivity = std::make_unique<Connectivity>(),
                                 .engine = std::move(engine),
                                 .outputs = std::move(outputs),
                                 .credentials = AppModel::makeCredentialStore(defaults),
                                 .work = std::make_unique<SerialQueue>("lyrelle.app.work"),
                                 .timings = Timings{},
                             });
    QObject::connect(&model, &AppModel::phaseChanged, [&model] {
        const char* name = QMetaEnum::fromType<AppModel::Phase>().valueToKey(int(model.phase()));
        Log::info("app", std::string("phase: ") + name);
    });

    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::received, &application, &QCoreApplication::quit);

    Log::info("app", "started without a window; Ctrl+C quits");
    model.start();
    return QCoreApplication::exec();
}
