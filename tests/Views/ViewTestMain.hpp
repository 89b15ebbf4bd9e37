#pragma once

// The setting every program of real QML tests runs in: the given platform with the software
// renderer, the pinned Fusion style and DejaVu font, a French locale, a fixed time zone and scale,
// and Qt's standard paths in test mode below a temporary home folder; a QML warning fails the test.

#include "Support/TempDir.hpp"
#include "Views/QmlWarnings.hpp"

#include <QFont>
#include <QGuiApplication>
#include <QLocale>
#include <QStandardPaths>
#include <QtQml/QQmlExtensionPlugin>
#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Lyrelle_ViewsPlugin)

namespace lyrelle::test {

inline int runViewTests(int argc, char** argv, const char* platform) {
    testing::InitGoogleTest(&argc, argv);
    failOnQmlWarnings();
    const TempDir home;
    qputenv("HOME", QByteArray::fromStdString(home.path().string()));
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(home.path().string()));
    qputenv("QT_QPA_PLATFORM", platform);
    qputenv("QT_QUICK_BACKEND", "software");
    qputenv("QT_QUICK_CONTROLS_STYLE", "Fusion");
    qputenv("QT_SCALE_FACTOR", "1");
    qputenv("TZ", "Europe/Paris");
    QStandardPaths::setTestModeEnabled(true);
    QLocale::setDefault(QLocale(QStringLiteral("fr_FR")));
    QGuiApplication application(argc, argv);
    QGuiApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    return RUN_ALL_TESTS();
}

} // namespace lyrelle::test
