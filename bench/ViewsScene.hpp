#pragma once

#include "ModelBench.hpp"
#include "Views/Common/AppContext.hpp"
#include "Views/Shell/ViewAssembly.hpp"
#include "Views/Shell/WindowManager.hpp"

#include <QByteArray>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickWindow>
#include <memory>

namespace lyrelle::bench {

// The views' QML engine over a model that is never started (ViewsModel), with the views' context
// installed and animations off, as the views' benchmarks draw them. Made after the application.
struct ViewsScene {
    ViewsScene() {
        context.setAnimationsEnabled(false);
        ViewAssembly::install(engine, context);
    }

    // A shown window of `width` by `height` holding `items`, QML that sees the views' module.
    std::unique_ptr<QQuickWindow> window(int width, int height, const QByteArray& items) {
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Lyrelle.Views\nWindow { visible: true; width: " +
                              QByteArray::number(width) + "; height: " + QByteArray::number(height) + "\n" +
                              items + "\n}",
                          QUrl());
        std::unique_ptr<QQuickWindow> made(qobject_cast<QQuickWindow*>(component.create()));
        if (!made) {
            qFatal("%s", qPrintable(component.errorString()));
        }
        return made;
    }

    ViewsModel views;
    QQmlApplicationEngine engine;
    WindowManager windows{engine};
    AppContext context{views.model, views.actions, views.request, &windows, views.imports, views.albumEdits};
};

} // namespace lyrelle::bench
