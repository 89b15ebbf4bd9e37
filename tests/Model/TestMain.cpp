// The application model's tests run on the main thread of a QGuiApplication on the offscreen
// platform, with Qt's standard paths in test mode below a temporary home folder.

#include "Support/TempDir.hpp"

#include <QGuiApplication>
#include <QStandardPaths>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const lyrelle::test::TempDir home;
    qputenv("HOME", QByteArray::fromStdString(home.path().string()));
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(home.path().string()));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QGuiApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
