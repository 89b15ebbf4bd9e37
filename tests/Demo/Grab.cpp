// lyrelle-grab <file.png> [seconds]: waits until a window shows on the primary screen (the X server
// of $DISPLAY), then that many seconds more, and saves a picture of the whole screen, for
// scripts/screenshots. Waiting for the window rather than for a fixed time keeps the pictures right on
// a busy machine, where the debug build's window may take many seconds to show.

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <chrono>
#include <cmath>
#include <iostream>
#include <string>

namespace {

// An X screen without windows is black all over.
bool blank(const QImage& screen) {
    for (int y = 0; y < screen.height(); ++y) {
        for (int x = 0; x < screen.width(); ++x) {
            if ((screen.pixel(x, y) & 0xffffff) != 0) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    using namespace std::chrono_literals;
    QGuiApplication application(argc, argv);
    if (argc != 2 && argc != 3) {
        std::cerr << "usage: lyrelle-grab <file.png> [seconds]\n";
        return 2;
    }
    const auto settle = std::chrono::milliseconds(argc == 3 ? std::lround(std::stod(argv[2]) * 1000) : 0);
    QScreen* screen = QGuiApplication::primaryScreen();
    const QDeadlineTimer deadline(2min);
    while (blank(screen->grabWindow(0).toImage())) {
        if (deadline.hasExpired()) {
            std::cerr << "lyrelle-grab: no window showed\n";
            return 1;
        }
        QThread::msleep(100);
    }
    QThread::msleep(settle.count());
    return screen->grabWindow(0).save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
