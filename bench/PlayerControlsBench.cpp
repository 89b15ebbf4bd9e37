// One position tick of the player through the seek bar: the controller announces a new position,
// the bar's bindings follow it and the window draws the frame. The reference is the same tick bound
// to a plain rectangle's width and a plain text, in the same run (medians of rounds after a warm-up).
// Headless: offscreen platform, software renderer.

#include "Audio/AudioEngine.hpp" // before Qt, whose "emit" macro it would trip over
#include "Audio/PlaybackController.hpp"
#include "BenchReport.hpp"
#include "ViewsScene.hpp"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QtQml/QQmlExtensionPlugin>
#include <memory>
#include <vector>

Q_IMPORT_QML_PLUGIN(Lyrelle_ViewsPlugin)

namespace {

using namespace lyrelle;

constexpr int ticks = 400;
constexpr int rounds = 9;
// As long as the bar is wide, in pixels: a second a pixel.
constexpr double trackSeconds = 380;

// Milliseconds for `ticks` positions, each drawn.
double millisecondsForTicks(PlaybackController& player, QQuickWindow& shown, double& position) {
    QElapsedTimer timer;
    timer.start();
    for (int tick = 0; tick < ticks; ++tick) {
        // A pixel a tick or so, over and over, as a track plays.
        position = position + 1.3 < trackSeconds ? position + 1.3 : 0;
        player.seek(position);
        (void)shown.grabWindow();
    }
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char* argv[]) {
    bench::drawHeadless();
    QGuiApplication application(argc, argv);
    bench::ViewsScene scene;

    PlaybackController& player = scene.views.model.playback();
    // A track in the queue, not loaded: the bar takes the pointer and its duration is the catalogue's.
    player.restore(PlaybackSnapshot{.trackIDs = {"t1"}}, {Track{.id = "t1", .durationMs = 380'000}});
    const auto bar = scene.window(400, 40, "SeekBar { width: 380; x: 10; y: 13 }");
    const auto plain = scene.window(400, 40,
                                    "Rectangle { x: 10; y: 18; width: AppContext.app.playback.position; height: 4; radius: 2 }\n"
                                    "Text { y: 10; text: AppContext.app.playback.position }");
    double position = 0;
    millisecondsForTicks(player, *bar, position);
    millisecondsForTicks(player, *plain, position);
    std::vector<double> barTimes, plainTimes;
    for (int round = 0; round < rounds; ++round) {
        barTimes.push_back(millisecondsForTicks(player, *bar, position));
        plainTimes.push_back(millisecondsForTicks(player, *plain, position));
    }
    bench::report("position tick through the seek bar", bench::median(barTimes) * 1000 / ticks, "us",
                  bench::median(plainTimes) * 1000 / ticks, "ratio <=", 1.5);
    return 0;
}
