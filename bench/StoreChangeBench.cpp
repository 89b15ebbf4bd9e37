// The application model's store-change observer under a burst: 1,000 change signals sent from
// another thread within 100 ms while the main thread runs its event loop, against one signal. Each
// pass reloads the playlists, the pending count and the notices; the burst must collapse into at
// most two passes (one running when the burst starts, one for everything that came meanwhile).

#include "Audio/AudioEngine.hpp"
#include "BenchReport.hpp"
#include "Library/LibraryStore.hpp"
#include "Model/AppModel.hpp"
#include "ModelBench.hpp"
#include "Session/LibrarySession.hpp"

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <thread>

namespace {

using namespace lyrelle;
using namespace std::chrono_literals;

constexpr int burstSignals = 1000;
constexpr auto burst = 100ms;
constexpr int rounds = 5;

// Store-change passes the model makes for `count` signals spread over `over`.
qint64 passesFor(AppModel& model, LibraryStore& store, int count, std::chrono::milliseconds over) {
    const qint64 before = model.libraryRevision();
    std::jthread sender([&store, count, over] {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < count; ++i) {
            std::this_thread::sleep_until(start + over * i / count);
            store.notifyChanged();
        }
    });
    bench::runEvents(over + 20ms);
    sender.join();
    // Well past the 0.12 s pause, so that a pass owed to the burst has run.
    bench::runEvents(600ms);
    return model.libraryRevision() - before;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    bench::ModelHome home;
    const bench::OfflineSession opened = bench::openOfflineSession(home);
    AppModel& model = *opened.model;
    LibraryStore& store = model.session()->store();
    for (int i = 0; i < 200; ++i) {
        store.createPlaylist("Liste " + std::to_string(i), {});
    }
    bench::runEvents(300ms);

    qint64 single = 0;
    qint64 worst = 0;
    for (int round = 0; round < rounds; ++round) {
        single = std::max(single, passesFor(model, store, 1, 0ms));
        worst = std::max(worst, passesFor(model, store, burstSignals, burst));
    }
    bench::report("store-change passes for 1,000 signals within 100 ms, worst of 5", double(worst), "passes",
                  double(single), "ratio <=", 2);
}
