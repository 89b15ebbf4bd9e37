/*
 * Loads secondary QML windows on demand and keeps one per id. open looks the id up in a map of
 * weak pointers, builds the window when no live one is found, then shows, raises and activates it;
 * window only reads the map.
 */
#include "Views/Shell/WindowManager.hpp"

#include "Views/Shell/ViewAssembly.hpp"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <memory>

namespace lyrelle {

WindowManager::WindowManager(QQmlEngine& engine, QObject* parent) : AppWindows(parent), engine_(engine) {}

void WindowManager::open(const QString& id) {
    auto found = windows_.find(id);
    // A QPointer turns null once its window is destroyed, so an id can be present with no window;
    // it is then built again.
    if (found == windows_.end() || !found->second) {
        const QUrl source = ViewAssembly::secondaryWindow(id);
        if (source.isEmpty()) {
            qWarning("windows: no window named %s", qPrintable(id));
            return;
        }
        QQmlComponent component(&engine_, source);
        std::unique_ptr<QObject> made(component.create());
        auto* window = qobject_cast<QQuickWindow*>(made.get());
        if (!window) {
            qWarning("windows: %s did not load: %s", qPrintable(id), qPrintable(component.errorString()));
            return;
        }
        // The engine takes ownership here; until then the unique_ptr deletes the object on the
        // failed-cast return.
        made->setParent(&engine_);
        made.release();
        found = windows_.insert_or_assign(id, window).first;
    }
    found->second->show();
    found->second->raise();
    found->second->requestActivate();
}

QQuickWindow* WindowManager::window(const QString& id) const {
    const auto found = windows_.find(id);
    return found == windows_.end() ? nullptr : found->second.data();
}

} // namespace lyrelle
