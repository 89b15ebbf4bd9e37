// The view tests load real QML headless: the offscreen platform with the software renderer, the
// pinned Fusion style and DejaVu font, a French locale, a fixed time zone and scale, and Qt's
// standard paths in test mode below a temporary home folder.

#include "Support/TempDir.hpp"

#include <QFont>
#include <QGuiApplication>
#include <QLocale>
#include <QStandardPaths>
#include <QtQml/QQmlExtensionPlugin>
#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Lyrelle_ViewsPlugin)

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const lyrelle::test::TempDir home;
    qputenv("HOME", QByteArray::fromStdString(home.path().string()));
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(home.path().string()));
    qputenv("QT_QPA_PLATFORM", "offscreen");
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
