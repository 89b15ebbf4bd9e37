// A change of the current track through the player bar: the queue announces another track, the
// bar's bindings follow it (artwork, title, second line, heart, labels, transport, times) and the
// window draws the frame. The reference is the same change drawn by a bar of plain texts and an
// image bound to the same track, in the same run (medians of rounds after a warm-up). Headless:
// offscreen platform, software renderer.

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

constexpr int changes = 100;
constexpr int rounds = 9;

Track track(int n) {
    const std::string id = std::to_string(n);
    return Track{.id = "t" + id,
                 .title = "Titre " + id,
                 .durationMs = 180'000 + n * 1000,
                 .codec = "flac",
                 .sampleRate = 44'100,
                 .bitDepth = 16,
                 .artistName = "Artiste " + id,
                 .albumTitle = "Album " + id,
                 .artworkID = "art" + id};
}

// Milliseconds for `changes` changes of the current track, each drawn.
double millisecondsForChanges(PlaybackController& player, QQuickWindow& shown) {
    QElapsedTimer timer;
    timer.start();
    for (int change = 0; change < changes; ++change) {
        const Track next = track(change % 2);
        player.restore(PlaybackSnapshot{.trackIDs = {next.id}}, {next});
        QCoreApplication::processEvents();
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
    const auto bar = scene.window(1000, 72, "PlayerBar { anchors.fill: parent }");
    const auto plain = scene.window(1000, 72, R"(
        Image { width: 48; height: 48; source: "image://symbol/music.note?t=" + AppContext.app.playback.currentTrackID }
        Column {
            x: 60
            Text { text: "Titre " + AppContext.app.playback.currentTrackID }
            Text { text: "Artiste — Album " + AppContext.app.playback.currentTrackID }
        }
        Text { x: 400; text: AppContext.app.playback.duration }
    )");
    millisecondsForChanges(player, *bar);
    millisecondsForChanges(player, *plain);
    std::vector<double> barTimes, plainTimes;
    for (int round = 0; round < rounds; ++round) {
        barTimes.push_back(millisecondsForChanges(player, *bar));
        plainTimes.push_back(millisecondsForChanges(player, *plain));
    }
    bench::report("change of the current track through the player bar", bench::median(barTimes) * 1000 / changes,
                  "us", bench::median(plainTimes) * 1000 / changes, "ratio <=", 1.5);
    return 0;
}
