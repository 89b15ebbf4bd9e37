// A band of the equaliser dragged over 60 steps, against the same drag on a plain slider bound to a
// number, in the same run (medians after a warm-up): the main thread's time for the mouse events and
// what they set off (settings written, engine settings pushed, a column redrawn), and how many times
// the engine's settings changed; then as many gains set through the settings alone. Headless:
// offscreen platform, software renderer.

#include "Audio/AudioEngine.hpp" // before Qt, whose "emit" macro it would trip over
#include "Audio/PlaybackController.hpp"
#include "BenchReport.hpp"
#include "Model/AppSettings.hpp"
#include "ModelBench.hpp"
#include "Views/Common/AppContext.hpp"
#include "Views/Shell/ViewAssembly.hpp"
#include "Views/Shell/WindowManager.hpp"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/QQmlExtensionPlugin>
#include <memory>

Q_IMPORT_QML_PLUGIN(Lyrelle_ViewsPlugin)

namespace {

using namespace lyrelle;

constexpr int steps = 60;
constexpr int runs = 15;

std::unique_ptr<QQuickWindow> makeWindow(QQmlEngine& engine, const QByteArray& content) {
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport QtQuick.Controls\nimport Lyrelle.Views\n"
                      "Window { width: 640; height: 400\n" +
                          content + "\n}",
                      QUrl());
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.create()));
    if (!window) {
        qFatal("%s", qPrintable(component.errorString()));
    }
    window->show();
    QCoreApplication::processEvents();
    window->grabWindow();
    return window;
}

// The first item named `name` among the items drawn inside `root`.
QQuickItem* namedItem(QQuickItem* root, QStringView name) {
    for (QQuickItem* child : root->childItems()) {
        if (child->objectName() == name) {
            return child;
        }
        if (QQuickItem* found = namedItem(child, name)) {
            return found;
        }
    }
    return nullptr;
}

void send(QQuickWindow& window, QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
    // A move names no button, as the platform's own moves do.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, window.mapToGlobal(at), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &event);
}

// Presses at the top of `area` in `slider`, moves down to its bottom in `steps` steps and releases;
// the milliseconds the main thread spent on the events and on what they posted.
double drag(QQuickWindow& window, QQuickItem& slider, const QRectF& area) {
    const QPointF top = slider.mapToScene({area.center().x(), area.top() + 1});
    const double span = area.height() - 2;
    QElapsedTimer timer;
    timer.start();
    send(window, QEvent::MouseButtonPress, top, Qt::LeftButton);
    for (int step = 1; step <= steps; ++step) {
        send(window, QEvent::MouseMove, top + QPointF(0, span * step / steps), Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    send(window, QEvent::MouseButtonRelease, top + QPointF(0, span), Qt::NoButton);
    QCoreApplication::processEvents();
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char* argv[]) {
    bench::drawHeadless();
    QGuiApplication application(argc, argv);
    bench::ViewsModel views;
    QQmlApplicationEngine engine;
    WindowManager windows(engine);
    AppContext context(views.model, views.actions, views.request, &windows, views.imports, views.albumEdits);
    context.setAnimationsEnabled(false);
    ViewAssembly::install(engine, context);
    views.model.settings().setEqEnabled(true);
    int settingsChanges = 0;
    views.model.playback().observe([&settingsChanges](PlaybackProperty changed) {
        settingsChanges += changed == PlaybackProperty::settings ? 1 : 0;
    });

    // The equaliser's columns write the settings, which the playback model pushes to the engine; the
    // audio page's view model sits beside them as on the page.
    // The plain slider sits in the same window, so that both drags pay for the same scene.
    const auto equaliser =
        makeWindow(engine, "AudioSettingsVM { context: AppContext }\n"
                           "EqualiserSection { anchors.left: parent.left; anchors.right: plain.left }\n"
                           "Slider { id: plain; objectName: \"plainSlider\"; property real number\n"
                           "  anchors.right: parent.right; y: 100\n"
                           "  orientation: Qt.Vertical; width: 22; height: 96\n"
                           "  from: -12; to: 12; value: number; onMoved: number = value }");
    const auto& plain = equaliser;
    QQuickItem* band = namedItem(equaliser->contentItem(), u"eqColumn5");
    QQuickItem* slider = namedItem(plain->contentItem(), u"plainSlider");
    if (!band || !slider) {
        qFatal("no slider to drag");
    }
    const QRectF bandArea = band->property("sliderRect").toRectF();
    const QRectF sliderArea = slider->boundingRect();

    std::vector<double> bandTimes, plainTimes;
    drag(*equaliser, *band, bandArea);
    drag(*plain, *slider, sliderArea);
    int mostChanges = 0;
    for (int run = 0; run < runs; ++run) {
        settingsChanges = 0;
        bandTimes.push_back(drag(*equaliser, *band, bandArea));
        mostChanges = std::max(mostChanges, settingsChanges);
        plainTimes.push_back(drag(*plain, *slider, sliderArea));
    }
    bench::report("equaliser band drag of 60 steps, main thread", bench::median(bandTimes), "ms",
                  bench::median(plainTimes), "ratio <=", 1.5);
    // What as many changed gains cost when set through the settings alone, with what they set off
    // but the pointer.
    std::vector<double> writeTimes;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        for (int step = 0; step < mostChanges; ++step) {
            QList<double> gains(10, 0.0);
            gains[4] = step % 2 == 0 ? 1 : -1;
            views.model.settings().setEqGains(gains);
            QCoreApplication::processEvents();
        }
        writeTimes.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    bench::report("the same drag's gains set through the settings alone", bench::median(writeTimes), "ms",
                  bench::median(plainTimes), "report", 0);
    bench::report("engine settings changes per step of a band drag", double(mostChanges) / steps, "changes",
                  0, "<=", 1);
    return 0;
}
