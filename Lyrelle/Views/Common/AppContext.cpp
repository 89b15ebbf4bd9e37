#include "Views/Common/AppContext.hpp"

#include "Model/AppModel.hpp"
#include "Views/Admin/AlbumEditService.hpp"
#include "Views/Admin/ImportService.hpp"
#include "Views/Artwork/ArtworkMemoryCache.hpp"
#include "Views/Artwork/SessionArtworkFiles.hpp"
#include "Views/Common/ShadowProvider.hpp"
#include "Views/Common/SymbolProvider.hpp"
#include "Views/Common/ViewSettings.hpp"
#include "Views/NowPlaying/BackdropCache.hpp"
#include "Views/NowPlaying/BackdropProvider.hpp"

#include <QQmlEngine>

namespace lyrelle {

namespace {

constexpr char contextProperty[] = "lyrelleAppContext";

} // namespace

AppContext::AppContext(AppModel& app, AppActions& actions, NewPlaylistRequest& request,
                       WindowManager* windows)
    : app_(app), actions_(actions), request_(request), windows_(windows),
      viewSettings_(std::make_unique<ViewSettings>(app.defaults())),
      imports_(std::make_unique<ImportService>(app)), albumEdits_(std::make_unique<AlbumEditService>(app)),
      artworkFiles_([&app] {
          auto session = app.session();
          return session ? std::make_shared<SessionArtworkFiles>(std::move(session)) : nullptr;
      }) {
    // The decoded covers are keyed by artwork id alone: an account's must not show for the next.
    connect(&app, &AppModel::accountChanged, this, [&app] {
        if (!app.account()) {
            ArtworkMemoryCache::shared().clear();
            BackdropCache::shared().clear();
        }
    });
}

AppContext::~AppContext() = default;

void AppContext::install(QQmlEngine& engine) {
    engine.setProperty(contextProperty, QVariant::fromValue(static_cast<QObject*>(this)));
    // The module's QML files live below qrc:/Lyrelle/Views; QML outside it imports them from there.
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.addImageProvider(QStringLiteral("symbol"), new SymbolProvider);
    engine.addImageProvider(QStringLiteral("shadow"), new ShadowProvider);
    engine.addImageProvider(QStringLiteral("backdrop"), new BackdropProvider);
}

AppContext* AppContext::create(QQmlEngine* engine, QJSEngine*) {
    auto* context = qobject_cast<AppContext*>(engine->property(contextProperty).value<QObject*>());
    Q_ASSERT_X(context, "AppContext", "install a context on the engine before loading views");
    // The engine must not delete what it does not own.
    QJSEngine::setObjectOwnership(context, QJSEngine::CppOwnership);
    return context;
}

AppSettings* AppContext::settings() const {
    return &app_.settings();
}

void AppContext::setAnimationsEnabled(bool enabled) {
    if (enabled == animationsEnabled_) {
        return;
    }
    animationsEnabled_ = enabled;
    emit animationsEnabledChanged();
}

} // namespace lyrelle
