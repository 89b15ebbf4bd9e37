// lyrelle-grab <file.png>: saves a picture of the whole primary screen (the X server of $DISPLAY),
// for scripts/screenshots.

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <iostream>

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::cerr << "usage: lyrelle-grab <file.png>\n";
        return 2;
    }
    return QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
