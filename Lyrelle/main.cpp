// The composition root: builds the system's objects, hands them to the application model, loads the
// views over it and runs the event loop; the model starts once the window shows its spinner. Quits
// from the menu, when the last window closes, or on Ctrl+C or SIGTERM.

#include "Audio/AudioEngine.hpp"
#include "Base/Log.hpp"
#include "Base/SerialQueue.hpp"
#include "Model/AppModel.hpp"
#include "Model/SystemAudioOutputs.hpp"
#include "Model/UserDefaults.hpp"
#include "Server/Connectivity.hpp"
#include "Server/CredentialStore.hpp"
#include "TerminationSignals.hpp"
#include "Views/AppContext.hpp"
#include "Views/AppModelActions.hpp"
#include "Views/NewPlaylistRequest.hpp"
#include "Views/WindowManager.hpp"

#include <QGuiApplication>
#include <QMetaEnum>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QSettings>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>
#include <memory>

Q_IMPORT_QML_PLUGIN(Lyrelle_ViewsPlugin)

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

    AppModelActions actions(model);
    NewPlaylistRequest request;
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    auto views = std::make_unique<QQmlApplicationEngine>();
    QObject::connect(views.get(), &QQmlEngine::quit, &application, &QCoreApplication::quit);
    WindowManager windows(*views);
    AppContext context(model, actions, request, &windows);
    context.install(*views);
    views->load(QUrl(QStringLiteral("qrc:/Lyrelle/Views/qml/Main.qml")));
    if (views->rootObjects().isEmpty()) {
        return 1;
    }
    // After the first frame is queued, so the spinner shows while the model starts.
    QTimer::singleShot(0, &model, [&model] { model.start(); });
    const int status = QCoreApplication::exec();
    // The windows and their views go before the objects they read.
    views.reset();
    return status;
}
