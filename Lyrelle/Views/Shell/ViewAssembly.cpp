/*
 * Prepares a QML engine for the views and maps windows to their files. install binds the context
 * to the engine, registers the image providers, then connects artwork to the model's session and
 * account. The last two hold references to the model, which must therefore outlive their use.
 */
#include "Views/Shell/ViewAssembly.hpp"

#include "Model/AppModel.hpp"
#include "Model/ExternalArtworkProvider.hpp"
#include "Views/Artwork/ArtworkMemoryCache.hpp"
#include "Views/Artwork/SessionArtworkFiles.hpp"
#include "Views/Common/AppContext.hpp"
#include "Views/Common/ModuleFile.hpp"
#include "Views/Common/ShadowProvider.hpp"
#include "Views/Common/SymbolProvider.hpp"
#include "Views/NowPlaying/BackdropCache.hpp"
#include "Views/NowPlaying/BackdropProvider.hpp"

#include <QQmlEngine>

namespace lyrelle::ViewAssembly {

QUrl mainWindow() {
    return moduleFile("Shell/Main.qml");
}

QUrl secondaryWindow(const QString& id) {
    // The match is exact and case-sensitive.
    if (id == u"mini") {
        return moduleFile("Player/MiniPlayerWindow.qml");
    }
    if (id == u"settings") {
        return moduleFile("Settings/SettingsWindow.qml");
    }
    return {};
}

void install(QQmlEngine& engine, AppContext& context) {
    context.attach(engine);
    // The module's QML files live below qrc:/Lyrelle/Views; QML outside it imports them from there.
    engine.addImportPath(QStringLiteral("qrc:/"));
    // The engine takes ownership of each provider added to it, so these are not deleted here.
    engine.addImageProvider(QStringLiteral("symbol"), new SymbolProvider);
    engine.addImageProvider(QStringLiteral("shadow"), new ShadowProvider);
    engine.addImageProvider(QStringLiteral("backdrop"), new BackdropProvider);
    AppModel& app = *context.app();
    engine.addImageProvider(ExternalArtworkProvider::name,
                            new ExternalArtworkProvider(app.externalArtwork()));
    // The session is looked up on each call, not captured, so the source follows a later sign-in
    // or sign-out.
    context.setArtworkFiles([&app]() -> std::shared_ptr<ArtworkFiles> {
        auto session = app.session();
        return session ? std::make_shared<SessionArtworkFiles>(std::move(session)) : nullptr;
    });
    // The decoded covers are keyed by artwork id alone: an account's must not show for the next.
    QObject::connect(&app, &AppModel::accountChanged, &context, [&app] {
        if (!app.account()) {
            ArtworkMemoryCache::shared().clear();
            BackdropCache::shared().clear();
        }
    });
}

} // namespace lyrelle::ViewAssembly
