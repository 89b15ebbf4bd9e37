// The playback controller's status poll, which runs five times a second for the life of the
// process: with nothing loaded, and with a loaded track whose status did not change (no observer is
// woken). The engine stands in as a fixed status behind one mutex, as the real one answers; the
// reference is a bare read of the steady clock, which every poll takes once.

#include "Audio/PlaybackController.hpp"
#include "Audio/PlaybackEngine.hpp"
#include "Base/Executor.hpp"
#include "BenchReport.hpp"

#include <algorithm>
#include <chrono>
#include <mutex>

namespace {

using namespace lyrelle;
using Steady = std::chrono::steady_clock;

constexpr int polls = 200'000;
constexpr int rounds = 5;

class FixedStatusEngine final : public PlaybackEngine {
public:
    ChangeStream<EngineEvent>::Subscription events() override { return stream_.subscribe(64); }
    void load(const std::string& token, std::shared_ptr<ByteSource>, AudioFileTypeID, float, double,
              bool) override {
        const std::lock_guard lock(mutex_);
        status_.token = token;
    }
    void prepareNext(const std::string&, std::shared_ptr<ByteSource>, AudioFileTypeID, float) override {}
    void cancelNext() override {}
    void dropNext() override {}
    void play() override {}
    void pause() override {}
    void stop() override {}
    void seek(double) override {}
    EngineStatus status() override {
        const std::lock_guard lock(mutex_);
        return status_;
    }
    double outputSampleRate() const override { return 44100; }
    void apply(const EngineSettings&) override {}

    EngineStatus status_{.token = std::nullopt,
                         .position = 12.5,
                         .duration = 200,
                         .isPlaying = true,
                         .info = DecoderInfo{44100, 2, 16, 44100 * 200, "flac"},
                         .bufferedFraction = 1,
                         .outputSampleRate = 44100};

private:
    std::mutex mutex_;
    ChangeStream<EngineEvent> stream_;
};

template <class Work> double microsecondsPerCall(Work work) {
    return bench::fastestMicrosecondsPerCall(polls, rounds, work);
}

} // namespace

int main() {
    ManualExecutor executor;
    FixedStatusEngine engine;
    int notifications = 0;
    PlaybackController controller(
        executor, engine, Clock::system(),
        [](const Track&, std::function<void(PlaybackController::Resolution)> done) {
            done(ResolvedSource{nullptr, 0, SourceKind::local, 0, false});
        },
        [](const Track&) { return true; }, [] { return true; });

    const double clockRead = microsecondsPerCall([] { (void)Steady::now(); });
    const double idle = microsecondsPerCall([&] { controller.poll(); });
    bench::report("poll with nothing loaded", idle, "us", clockRead, "<=", 20);

    Track track;
    track.id = "t";
    track.durationMs = 200'000;
    controller.play({track}, 0, false);
    executor.runPending();
    controller.poll();
    controller.observe([&](PlaybackProperty) { ++notifications; });
    const double loaded = microsecondsPerCall([&] { controller.poll(); });
    bench::report("poll of an unchanged loaded track", loaded, "us", clockRead, "<=", 20);
    bench::report("notifications while nothing changed", notifications, "calls", 0, "<=", 0);
}
