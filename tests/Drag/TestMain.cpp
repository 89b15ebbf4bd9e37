// The drag tests run real QML on Qt's minimal platform, whose drag is the in-process one: a drag
// runs its own event loop inside `QDrag::exec` until the button is released, as on a desktop, where
// the offscreen platform ends every drag at once. The rest is the view tests' setting.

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
    qputenv("QT_QPA_PLATFORM", "minimal");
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
