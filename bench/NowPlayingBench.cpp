// The now-playing panel's first frame after it opens: the panel made and drawn once, over a cover
// whose blurred backdrop was made before (the backdrop cache's hit, as on every opening after the
// first for that cover). The reference is the same panel, made the same way, whose backdrop layer
// is hidden before that frame: what the backdrop adds is its image drawn over the window. Medians of
// alternated rounds after a warm-up, in the same run. Then the making of a backdrop from a 640-pixel
// cover, on a worker. Headless: offscreen platform, software renderer.

#include "Audio/AudioEngine.hpp" // before Qt, whose "emit" macro it would trip over
#include "Audio/PlaybackController.hpp"
#include "BenchReport.hpp"
#include "Model/ExternalArtwork.hpp"
#include "ViewsScene.hpp"
#include "Views/NowPlaying/BackdropImage.hpp"

#include <QBuffer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/QQmlExtensionPlugin>
#include <future>
#include <vector>

Q_IMPORT_QML_PLUGIN(Lyrelle_ViewsPlugin)

namespace {

using namespace lyrelle;

constexpr int rounds = 31;

// A 640-pixel cover with some detail, encoded as a file's embedded picture is.
QByteArray cover() {
    QImage image(640, 640, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 640, 640);
    gradient.setColorAt(0, QColor(220, 60, 40));
    gradient.setColorAt(1, QColor(30, 70, 200));
    painter.fillRect(image.rect(), gradient);
    painter.setBrush(QColor(250, 220, 40));
    painter.drawEllipse(QPoint(320, 320), 180, 180);
    painter.end();
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return encoded;
}

QQuickItem* named(QObject* root, const char* name) {
    return root->findChild<QQuickItem*>(QString::fromLatin1(name));
}

// Milliseconds from making the panel to its first frame drawn; `flat` hides its backdrop first.
double firstFrame(QQmlComponent& panel, QQuickWindow& shown, bool flat) {
    QElapsedTimer timer;
    timer.start();
    std::unique_ptr<QObject> made(panel.beginCreate(panel.engine()->rootContext()));
    auto* item = qobject_cast<QQuickItem*>(made.get());
    item->setParentItem(shown.contentItem());
    item->setSize(shown.size());
    panel.completeCreate();
    if (flat) {
        named(item, "backdrop")->setVisible(false);
    } else if (named(item, "backdropImage")->property("status").toInt() != 1) {
        qFatal("the backdrop is not drawn on the first frame");
    }
    (void)shown.grabWindow();
    const double elapsed = double(timer.nsecsElapsed()) / 1e6;
    made.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return elapsed;
}

} // namespace

int main(int argc, char* argv[]) {
    bench::drawHeadless();
    QGuiApplication application(argc, argv);
    bench::ViewsScene scene;
    bench::ViewsModel& views = scene.views;
    QQmlApplicationEngine& engine = scene.engine;

    // A file opened from disk with its picture, so that nothing waits on a server.
    views.model.externalArtwork()->set("opened", cover());
    views.model.playback().restore(PlaybackSnapshot{.trackIDs = {"opened"}},
                                   {Track{.id = "opened",
                                          .title = "Titre",
                                          .durationMs = 245'000,
                                          .artistName = "Artiste",
                                          .albumTitle = "Album",
                                          .externalFileURL = "/music/opened.flac"}});

    QQuickWindow shown;
    shown.resize(1280, 800);
    shown.show();
    QQmlComponent panel(&engine);
    panel.setData("import Lyrelle.Views\nNowPlayingView {}", QUrl());
    if (panel.isError()) {
        qFatal("%s", qPrintable(panel.errorString()));
    }
    // The first opening makes the backdrop on a worker; the rounds find it made.
    {
        std::unique_ptr<QObject> first(panel.create(engine.rootContext()));
        QObject* source = first->findChild<QObject*>(QStringLiteral("backdropSource"));
        while (source->property("source").toString().isEmpty()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }
    firstFrame(panel, shown, false);
    firstFrame(panel, shown, true);
    std::vector<double> blurred, flat;
    for (int round = 0; round < rounds; ++round) {
        blurred.push_back(firstFrame(panel, shown, false));
        flat.push_back(firstFrame(panel, shown, true));
    }
    bench::report("now-playing panel's first frame over its blurred cover", bench::median(blurred), "ms",
                  bench::median(flat), "ratio <=", 1.5);

    // The making itself, on a worker as in the panel, from a decoded 640-pixel cover.
    const QImage picture = QImage::fromData(cover());
    const double making = std::async(std::launch::async, [&] {
                              return bench::medianMilliseconds(rounds, [&] { (void)makeBackdrop(picture); });
                          }).get();
    bench::report("backdrop made from a 640-pixel cover", making, "ms", 0, "<=", 20);
    return 0;
}
