// Artwork in grids. Flicking: a GridView of 2,000 album cards whose artwork items show decoded
// pictures (warm), drawn frame by frame while its content moves 60 pixels a frame, against the same
// grid with plain rounded rectangles in place of the artwork, in the same run. Memory: the shared
// cache's bytes after 2,000 distinct 320-pixel images went in, against its budget.
// Headless: offscreen platform, software renderer, each frame forced with grabWindow.

#include "Audio/AudioEngine.hpp" // before Qt, whose "emit" macro it would trip over
#include "BenchReport.hpp"
#include "Model/ExternalArtwork.hpp"
#include "ModelBench.hpp"
#include "Views/AppContext.hpp"
#include "Views/ArtworkMemoryCache.hpp"
#include "Views/WindowManager.hpp"

#include <QBuffer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/QQmlExtensionPlugin>
#include <memory>
#include <vector>

Q_IMPORT_QML_PLUGIN(Lyrelle_ViewsPlugin)

namespace {

using namespace lyrelle;

constexpr int cards = 2000;
// Distinct pictures the cards cycle through: all of them decoded stay below a few tens of MB.
constexpr int pictures = 100;

QByteArray jpeg(int shade) {
    QImage image(320, 320, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(shade * 360 / pictures, 180, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

QByteArray grid(const QByteArray& cover) {
    return "import QtQuick\nimport Lyrelle.Views\n"
           "Window { width: 1000; height: 700; visible: true; color: \"white\"\n"
           "  GridView { objectName: \"grid\"; anchors.fill: parent; cellWidth: 180; cellHeight: 210\n"
           "    model: " +
           QByteArray::number(cards) +
           "\n"
           "    delegate: Item { width: 180; height: 210\n" +
           cover +
           "      Text { y: 168; x: 10; width: 160; elide: Text.ElideRight; text: \"Album \" + index }\n"
           "      Text { y: 186; x: 10; width: 160; elide: Text.ElideRight; text: \"Artiste \" + (index % "
           "97) }\n"
           "    }\n  }\n}\n";
}

// The 95th percentile of frame times, in milliseconds, while the grid flicks down: each frame whole,
// from moving the grid (which makes the cards coming into view) to its drawing.
double flickP95(QQmlEngine& engine, const QByteArray& qml) {
    QQmlComponent component(&engine);
    component.setData(qml, QUrl());
    std::unique_ptr<QObject> made(component.create());
    auto* window = qobject_cast<QQuickWindow*>(made.get());
    if (!window) {
        qFatal("%s", qPrintable(component.errorString()));
    }
    auto* view = window->contentItem()->childItems().value(0);
    // The first pass warms the pictures, as a disk cache would be warm.
    return bench::flickP95([&](double y) {
        QElapsedTimer timer;
        timer.start();
        view->setProperty("contentY", y);
        QCoreApplication::processEvents();
        // A card the grid lets go of is deleted later, which the application's event loop does
        // before it draws again; events processed outside a running loop never do it. Kept, every
        // card made would stay alive with its rendering, and the heap grow at each new row.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        window->grabWindow();
        return double(timer.nsecsElapsed()) / 1e6;
    });
}

} // namespace

int main(int argc, char* argv[]) {
    bench::drawHeadless();
    QGuiApplication application(argc, argv);
    bench::ViewsModel views;
    for (int picture = 0; picture < pictures; ++picture) {
        views.model.externalArtwork()->set("k" + std::to_string(picture), jpeg(picture));
    }
    QQmlApplicationEngine engine;
    WindowManager windows(engine);
    AppContext context(views.model, views.actions, views.request, &windows);
    context.install(engine);

    const double artwork =
        flickP95(engine, grid("      ArtworkItem { x: 10; y: 4; size: 160; cornerRadius: 6; "
                              "symbol: \"music.note\"; externalKey: \"k\" + (index % " +
                              QByteArray::number(pictures) + ") }\n"));
    const double plain = flickP95(
        engine,
        grid("      Rectangle { x: 10; y: 4; width: 160; height: 160; radius: 6; color: Qt.hsva((index % " +
             QByteArray::number(pictures) + ") / " + QByteArray::number(pictures) + ", 0.7, 0.8, 1) }\n"));
    bench::report("p95 frame time flicking a grid of 2000 artwork cards", artwork, "ms", plain,
                  "ratio <=", 2);

    ArtworkMemoryCache cache;
    for (int i = 0; i < cards; ++i) {
        QImage image(320, 320, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor::fromHsv(i % 360, 180, 200));
        cache.insert(QStringLiteral("a%1-320").arg(i), image);
    }
    bench::report("artwork cache bytes after 2000 distinct images", double(cache.bytes()) / (1024 * 1024),
                  "MiB", double(cache.byteBudget()) / (1024 * 1024),
                  "<=", double(cache.byteBudget()) / (1024 * 1024));
    return 0;
}
