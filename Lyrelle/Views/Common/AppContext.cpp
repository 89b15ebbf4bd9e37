/*
 * Ties one context object to a QML engine through a dynamic property: attach stores the pointer,
 * and create reads it back when QML first needs the singleton. So attach must run before any view
 * loads.
 */
#include "Views/Common/AppContext.hpp"

#include "Model/AppModel.hpp"
#include "Views/Common/ViewSettings.hpp"

#include <QQmlEngine>

namespace lyrelle {

namespace {

constexpr char contextProperty[] = "lyrelleAppContext";

} // namespace

AppContext::AppContext(AppModel& app, AppActions& actions, NewPlaylistRequest& request, AppWindows* windows,
                       ImportService& imports, AlbumEditService& albumEdits)
    : app_(app), actions_(actions), request_(request), windows_(windows),
      viewSettings_(std::make_unique<ViewSettings>(app.defaults())), imports_(imports),
      albumEdits_(albumEdits) {}

// Defined here, where ViewSettings is a complete type, because the unique_ptr in the header must
// be able to delete it.
AppContext::~AppContext() = default;

void AppContext::attach(QQmlEngine& engine) {
    // Stored as QObject* because create asks the variant for exactly that type.
    engine.setProperty(contextProperty, QVariant::fromValue(static_cast<QObject*>(this)));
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
    // An unchanged value emits nothing, so bindings are not evaluated again.
    if (enabled == animationsEnabled_) {
        return;
    }
    animationsEnabled_ = enabled;
    emit animationsEnabledChanged();
}

} // namespace lyrelle
