// The application model's 0.5 s tick on the main thread with a queue of 10,000 tracks. Its costly
// case follows an edit of the queue (here a shuffle switched off again, an edit that changes
// nothing): the player's snapshot is taken and compared in full with the saved one. The reference is
// copying the queue's 10,000 ids once, which taking a snapshot must do anyway. While the queue stands
// still the tick takes no snapshot at all.

#include "Audio/AudioEngine.hpp"
#include "Audio/PlaybackController.hpp"
#include "Base/Executor.hpp"
#include "Base/Uuid.hpp"
#include "BenchReport.hpp"
#include "Model/AppModel.hpp"
#include "ModelBench.hpp"
#include "Server/MemoryCredentialStore.hpp"

#include <QCoreApplication>
#include <string>
#include <vector>

namespace {

using namespace lyrelle;

constexpr int tracks = 10'000;
constexpr int calls = 200;
constexpr int rounds = 7;

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    bench::ModelHome home;
    AppModel model(home.defaults, bench::modelParts(std::make_unique<MemoryCredentialStore>(),
                                                    std::make_unique<ManualExecutor>()));

    // Server ids are UUIDs, too long to be kept inside a string.
    PlaybackSnapshot queued;
    std::vector<Track> list(tracks);
    for (Track& track : list) {
        track.id = makeUuid();
        queued.trackIDs.push_back(track.id);
    }
    queued.index = tracks / 2;
    queued.position = 42;
    model.playback().restore(queued, list);
    model.tick();

    const double comparing = bench::fastestMicrosecondsPerCall(calls, rounds, [&] {
        model.playback().setShuffle(false);
        model.tick();
    });
    const double still = bench::fastestMicrosecondsPerCall(calls, rounds, [&] { model.tick(); });
    const double copy = bench::fastestMicrosecondsPerCall(calls, rounds, [&] {
        std::vector<std::string> ids;
        ids.reserve(model.playback().queue().items().size());
        for (const QueueItem& item : model.playback().queue().items()) {
            ids.push_back(item.track.id);
        }
    });
    bench::report("model tick after a queue edit, queue of 10,000 tracks", comparing, "µs", copy,
                  "ratio <=", 2);
    bench::report("model tick, queue of 10,000 tracks unchanged", still, "µs", copy, "report", 0);
}
