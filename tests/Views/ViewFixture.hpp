#pragma once

#include "Model/ModelFixture.hpp"
#include "Views/AppContext.hpp"
#include "Views/FakeAppActions.hpp"
#include "Views/NewPlaylistRequest.hpp"
#include "Views/WindowManager.hpp"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <deque>
#include <memory>
#include <set>

namespace lyrelle::test {

// Finding and driving the items of shown windows.
struct ViewSearch {
    // A window holding `qml` (imports included); it goes with the engine.
    static QQuickWindow& scene(QQmlEngine& engine, const QByteArray& qml) {
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport QtQuick.Controls\nimport Lyrelle.Views\n" + qml, QUrl());
        QObject* made = component.create();
        if (!made) {
            throw std::runtime_error(component.errorString().toStdString());
        }
        made->setParent(&engine);
        auto* shown = qobject_cast<QQuickWindow*>(made);
        shown->show();
        settle();
        return *shown;
    }

    // Lets bindings and loaders run, then lays out and draws every shown window once: positioners
    // and layouts place their items only when a frame is prepared.
    static void settle() {
        for (int pass = 0; pass < 3; ++pass) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        for (QWindow* shown : QGuiApplication::topLevelWindows()) {
            if (auto* quick = qobject_cast<QQuickWindow*>(shown); quick && quick->isVisible()) {
                quick->grabWindow();
            }
        }
    }

    // The first object named `name` below `root`, through object children and visual children
    // (Repeater and Loader items may have only the latter).
    template <class T = QQuickItem> static T* find(QObject* root, const QString& name) {
        std::deque<QObject*> open{root};
        std::set<QObject*> seen;
        while (!open.empty()) {
            QObject* next = open.front();
            open.pop_front();
            if (!next || !seen.insert(next).second) {
                continue;
            }
            if (next != root && next->objectName() == name) {
                if (auto* found = qobject_cast<T*>(next)) {
                    return found;
                }
            }
            for (QObject* child : next->children()) {
                open.push_back(child);
            }
            if (auto* item = qobject_cast<QQuickItem*>(next)) {
                for (QQuickItem* child : item->childItems()) {
                    open.push_back(child);
                }
            }
            if (auto* shown = qobject_cast<QQuickWindow*>(next)) {
                open.push_back(shown->contentItem());
            }
        }
        return nullptr;
    }
    // The centre of `item` in its window.
    static QPoint centre(const QQuickItem& item) {
        return item.mapToScene(QPointF(item.width() / 2, item.height() / 2)).toPoint();
    }
};

// Real QML of the views over a real application model (not started) and recorded operations, with
// animations off. `load()` opens the main window; `scene()` builds a window from a QML text.
class ViewFixture : public ModelFixture, protected ViewSearch {
protected:
    ViewFixture() {
        actions.settings = &model->settings();
        context.setAnimationsEnabled(false);
        context.install(*engine);
    }
    ~ViewFixture() override {
        // The views go before what they read.
        engine.reset();
    }

    QQuickWindow& load() {
        engine->load(QUrl(QStringLiteral("qrc:/Lyrelle/Views/qml/Main.qml")));
        window = qobject_cast<QQuickWindow*>(engine->rootObjects().value(0));
        if (!window) {
            throw std::runtime_error("the main window did not load");
        }
        settle();
        return *window;
    }

    QQuickWindow& scene(const QByteArray& qml) { return ViewSearch::scene(*engine, qml); }

    using ViewSearch::find;
    template <class T = QQuickItem> T* find(const QString& name) const { return find<T>(window, name); }

    AppModel& app = build();
    FakeAppActions actions;
    NewPlaylistRequest request;
    std::unique_ptr<QQmlApplicationEngine> engine = std::make_unique<QQmlApplicationEngine>();
    WindowManager windows{*engine};
    AppContext context{app, actions, request, &windows};
    QQuickWindow* window = nullptr;
};

} // namespace lyrelle::test
