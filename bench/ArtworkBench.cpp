// Artwork in grids. Flicking: a GridView of 2,000 album cards whose artwork items show pictures from
// the shared memory cache (warm: decoded from their 320-pixel files at the cards' pixels, as the
// cards keep them), drawn frame by frame while its content moves 60 pixels a frame, against the same
// grid with plain rounded rectangles in place of the artwork, in the same run. Memory: the shared
// cache's bytes after 2,000 distinct cards' pictures went in, against its budget.
// Headless: offscreen platform, software renderer, each frame forced with grabWindow.

#include "Audio/AudioEngine.hpp" // before Qt, whose "emit" macro it would trip over
#include "BenchReport.hpp"
#include "ModelBench.hpp"
#include "Views/Artwork/ArtworkDecoder.hpp"
#include "Views/Artwork/ArtworkFiles.hpp"
#include "Views/Artwork/ArtworkMemoryCache.hpp"
#include "Views/Artwork/ArtworkSizing.hpp"
#include "Views/Common/AppContext.hpp"
#include "Views/Shell/ViewAssembly.hpp"
#include "Views/Shell/WindowManager.hpp"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QtQml/QQmlExtensionPlugin>
#include <future>
#include <memory>
#include <vector>

Q_IMPORT_QML_PLUGIN(Lyrelle_ViewsPlugin)

namespace {

using namespace lyrelle;

constexpr int cards = 2000;
// Distinct pictures the cards cycle through: all of them fit in the memory cache.
constexpr int pictures = 100;
constexpr double cardPoints = 160;

// A session's artwork files with nothing on disk: every picture the cards show is in the memory
// cache already, which the loader reads only with a session.
class CachedOnly final : public ArtworkFiles {
public:
    std::optional<std::filesystem::path> fileURL(const std::string&, int) const override { return {}; }
    std::optional<std::filesystem::path> cachedImageURL(const std::string&, int) const override { return {}; }
    std::optional<std::filesystem::path> imageURL(const std::string&, int) override { return {}; }
};

// The shared cache as the cards leave it: each picture decoded from its 320-pixel file at the
// cards' pixels.
void warmCache(qreal ratio) {
    const test::TempDir folder;
    const int pixels = ArtworkSizing::devicePixels(cardPoints, ratio);
    for (int picture = 0; picture < pictures; ++picture) {
        QImage image(320, 320, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(picture * 360 / pictures, 180, 200));
        const std::filesystem::path file = folder / (std::to_string(picture) + ".jpg");
        image.save(QString::fromStdString(file.string()), "JPG");
        // Decoding runs off the main thread, as the cards' workers do it.
        ArtworkMemoryCache::shared().insert(
            ArtworkSizing::cacheKey(QStringLiteral("a%1").arg(picture), 320, pixels),
            std::async(std::launch::async, [&] { return decodeArtwork(file, pixels); }).get());
    }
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
    QQmlApplicationEngine engine;
    WindowManager windows(engine);
    AppContext context(views.model, views.actions, views.request, &windows, views.imports, views.albumEdits);
    ViewAssembly::install(engine, context);
    context.setArtworkFiles([files = std::make_shared<CachedOnly>()] { return files; });
    warmCache(QGuiApplication::primaryScreen()->devicePixelRatio());

    const double artwork =
        flickP95(engine, grid("      ArtworkItem { x: 10; y: 4; size: 160; cornerRadius: 6; "
                              "symbol: \"music.note\"; artworkID: \"a\" + (index % " +
                              QByteArray::number(pictures) + ") }\n"));
    const double plain = flickP95(
        engine,
        grid("      Rectangle { x: 10; y: 4; width: 160; height: 160; radius: 6; color: Qt.hsva((index % " +
             QByteArray::number(pictures) + ") / " + QByteArray::number(pictures) + ", 0.7, 0.8, 1) }\n"));
    bench::report("p95 frame time flicking a grid of 2000 artwork cards", artwork, "ms", plain,
                  "ratio <=", 2);

    ArtworkMemoryCache cache;
    for (int i = 0; i < cards; ++i) {
        QImage image(160, 160, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor::fromHsv(i % 360, 180, 200));
        cache.insert(ArtworkSizing::cacheKey(QStringLiteral("a%1").arg(i), 320, 160), image);
    }
    bench::report("artwork cache bytes after 2000 distinct cards' pictures",
                  double(cache.bytes()) / (1024 * 1024), "MiB", double(cache.byteBudget()) / (1024 * 1024),
                  "<=", double(cache.byteBudget()) / (1024 * 1024));
    return 0;
}
