// The toolkit's floor for the window benchmark's start figure: a process that shows an
// ApplicationWindow with a menu bar of four menus and a busy indicator, and prints the steady clock
// (nanoseconds) when its first frame is drawn, then quits.

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <chrono>
#include <cstdio>

int main(int argc, char* argv[]) {
    QGuiApplication application(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData("import QtQuick\nimport QtQuick.Controls\n"
                    "ApplicationWindow {\n"
                    "    visible: true; width: 1240; height: 800\n"
                    "    menuBar: MenuBar {\n"
                    "        Menu { title: \"Fichier\" }\n"
                    "        Menu { title: \"Édition\" }\n"
                    "        Menu { title: \"Affichage\" }\n"
                    "        Menu { title: \"Commandes\" }\n"
                    "    }\n"
                    "    BusyIndicator { anchors.centerIn: parent; running: true }\n"
                    "}\n");
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
    if (!window) {
        return 1;
    }
    QObject::connect(window, &QQuickWindow::frameSwapped, &application, [] {
        std::printf("first-frame %lld\n",
                    static_cast<long long>(std::chrono::steady_clock::now().time_since_epoch().count()));
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
    return QGuiApplication::exec();
}
