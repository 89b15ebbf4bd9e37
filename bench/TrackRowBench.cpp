// The track rows' two costs. Creating rows: 1,000 track rows built by a repeater in one go, against
// 1,000 delegates of five plain texts over the same model, in the same run (medians after a
// warm-up); the same rows with every track downloaded, whose download indicators are made too. Offline
// checks: 500 rows of 50 tracks drawn twice after going offline and once more after a library change,
// counting the disk checks per distinct track. Headless: offscreen platform, software renderer.

#include "Audio/AudioEngine.hpp" // before Qt, whose "emit" macro it would trip over
#include "BenchReport.hpp"
#include "ModelBench.hpp"
#include "Views/Common/AppContext.hpp"
#include "Views/Shell/ViewAssembly.hpp"
#include "Views/Shell/WindowManager.hpp"
#include "Views/Tracks/TrackListModel.hpp"
#include "Views/Tracks/TrackListVM.hpp"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QtQml/QQmlExtensionPlugin>
#include <memory>
#include <unordered_set>
#include <vector>

// Pulls the statically linked QML module into the program; without it the "import Lyrelle.Views"
// in the components below could not be resolved. The macro has to stand outside any namespace.
Q_IMPORT_QML_PLUGIN(Lyrelle_ViewsPlugin)

namespace {

using namespace lyrelle;

constexpr int runs = 9;

// Ids repeat after `distinct` rows, so 500 rows with 50 distinct tracks hold each id ten times,
// while duration and favorite still follow the row. `distinct` must not be zero, as it is the
// divisor.
std::vector<Track> tracks(int count, int distinct, std::optional<DownloadState> state = std::nullopt) {
    std::vector<Track> made;
    for (int at = 0; at < count; ++at) {
        const std::string id = "t" + std::to_string(at % distinct);
        Track track{.id = id, .title = "Titre " + id, .durationMs = 200'000 + at, .artistName = "Artiste"};
        track.albumTitle = "Album";
        track.codec = "flac";
        track.favorite = at % 3 == 0;
        track.downloadState = state;
        made.push_back(std::move(track));
    }
    return made;
}

// Builds the component once and returns the creation time alone: the clock is read before the
// result is checked, and the objects are destroyed only on return. The vm goes in as an initial
// property because the components declare it required. A component that fails to build ends the
// program with its error text.
double millisecondsToCreate(QQmlComponent& component, QObject* vm) {
    QElapsedTimer timer;
    timer.start();
    std::unique_ptr<QObject> made(component.createWithInitialProperties({{"vm", QVariant::fromValue(vm)}}));
    const double spent = double(timer.nsecsElapsed()) / 1e6;
    if (!made) {
        qFatal("%s", qPrintable(component.errorString()));
    }
    return spent;
}

} // namespace

int main(int argc, char* argv[]) {
    // Must come before the application object, whose constructor picks the platform plugin.
    bench::drawHeadless();
    QGuiApplication application(argc, argv);
    bench::ViewsModel views;
    QQmlApplicationEngine engine;
    WindowManager windows(engine);
    AppContext context(views.model, views.actions, views.request, &windows, views.imports, views.albumEdits);
    context.setAnimationsEnabled(false);
    ViewAssembly::install(engine, context);

    TrackListVM vm;
    vm.setContext(&context);
    vm.rows()->setTracks(tracks(1000, 1000));
    QQmlComponent rows(&engine);
    // A Repeater creates a delegate for every row of its model, whatever is visible, so one
    // creation of this Column builds all 1,000 rows.
    rows.setData(
        "import QtQuick\nimport Lyrelle.Views\n"
        "Column { required property TrackListVM vm; width: 900\n"
        "  Repeater { model: vm.rows; delegate: TrackRow { vm: parent.vm; width: 900; showArtist: true;"
        " showAlbum: true; showArtwork: true } } }",
        QUrl());
    QQmlComponent texts(&engine);
    // The reference takes the same model and the same Repeater, but its delegate only binds five
    // roles to plain texts, so the ratio shows the cost of TrackRow itself.
    texts.setData("import QtQuick\nimport Lyrelle.Views\n"
                  "Column { required property TrackListVM vm; width: 900\n"
                  "  Repeater { model: vm.rows; delegate: Row {\n"
                  "    required property int number; required property string title;"
                  " required property string artistName; required property string albumTitle;"
                  " required property string durationText\n"
                  "    Text { text: number } Text { text: title } Text { text: artistName }"
                  " Text { text: albumTitle } Text { text: durationText } } } }",
                  QUrl());
    // One unrecorded pass for each component takes the costs that arise only on first use, such as
    // loading types.
    millisecondsToCreate(rows, &vm);
    millisecondsToCreate(texts, &vm);
    std::vector<double> rowTimes, textTimes;
    for (int run = 0; run < runs; ++run) {
        rowTimes.push_back(millisecondsToCreate(rows, &vm));
        textTimes.push_back(millisecondsToCreate(texts, &vm));
    }
    const double textMedian = bench::median(textTimes);
    bench::report("creating 1000 track rows", bench::median(rowTimes), "ms", textMedian, "ratio <=", 1.5);

    TrackListVM downloaded;
    downloaded.setContext(&context);
    downloaded.rows()->setTracks(tracks(1000, 1000, DownloadState::done));
    // Warms up again, since the download indicators have not been created before.
    millisecondsToCreate(rows, &downloaded);
    std::vector<double> downloadedTimes;
    for (int run = 0; run < runs; ++run) {
        downloadedTimes.push_back(millisecondsToCreate(rows, &downloaded));
    }
    // Reported without a target, against the median of the plain texts measured above.
    bench::report("creating 1000 track rows, every track downloaded", bench::median(downloadedTimes), "ms",
                  textMedian, "report", 0);

    // Offline checks, counted.
    TrackListModel list;
    int checks = 0;
    list.setTracks(tracks(500, 50));
    list.setHasSession(true);
    // Stands in for the disk check and counts its calls; the counter is never reset, so later
    // figures include the earlier calls.
    list.setAvailabilityCheck([&checks](const Track& track) {
        ++checks;
        return track.favorite;
    });
    // Asks for two roles per row, as drawing would: 1,000 data() calls for 500 rows.
    const auto drawAll = [&list] {
        for (int row = 0; row < list.rowCount(); ++row) {
            list.data(list.index(row), TrackListModel::playableRole);
            list.data(list.index(row), TrackListModel::opacityRole);
        }
    };
    drawAll();
    // Taken before the flip, because drawing online must not cause a single check.
    const int online = checks;
    list.setOnline(false);
    drawAll();
    drawAll();
    // Makes the earlier answers stale, so the draw that follows may check each distinct track once
    // more.
    list.invalidateAvailability();
    drawAll();
    bench::report("availability checks online, 500 rows", online, "checks", 0, "<=", 0);
    // The limit of 2 per track means 100 checks: 50 for the two draws after going offline and 50
    // after the invalidation. One check per row and draw would make 1,500, or 30 per track.
    bench::report("availability checks per distinct track, offline flip and one library change",
                  double(checks) / 50, "checks", 2, "<=", 2);
    return 0;
}
