/*
 * Plays three generated FLAC tracks through a real engine and a real controller, while the test
 * itself stands in for the audio device, the clock and the executor's thread. Each turn of the
 * loop renders one block, hands the engine's events to the controller, runs the work the
 * controller posted, then moves the fake clock on by the block's length and polls. What was seen
 * on the way is tallied and compared at the end with two advances and one finish.
 */
#include "Audio/AudioEngine.hpp"
#include "Audio/LocalFileSource.hpp"
#include "Audio/PlaybackController.hpp"
#include "Audio/PlaybackEngine.hpp"
#include "Base/Executor.hpp"
#include "Support/AudioFixtures.hpp"
#include "Support/RealtimeGuard.hpp"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>

namespace lyrelle {
namespace {

// Hands the controller's calls to the real engine.
class EngineCalls final : public PlaybackEngine {
public:
    explicit EngineCalls(AudioEngine& engine) : engine_(engine) {}

    ChangeStream<EngineEvent>::Subscription events() override { return engine_.events(); }
    void load(const std::string& token, std::shared_ptr<ByteSource> source, AudioFileTypeID typeHint,
              float gainDB, double startAt, bool autoplay) override {
        engine_.load(token, std::move(source), typeHint, gainDB, startAt, autoplay);
    }
    void prepareNext(const std::string& token, std::shared_ptr<ByteSource> source, AudioFileTypeID typeHint,
                     float gainDB) override {
        engine_.prepareNext(token, std::move(source), typeHint, gainDB);
    }
    void cancelNext() override { engine_.cancelNext(); }
    void play() override { engine_.play(); }
    void pause() override { engine_.pause(); }
    void stop() override { engine_.stop(); }
    void seek(double seconds) override { engine_.seek(seconds); }
    EngineStatus status() override { return engine_.status(); }
    double outputSampleRate() const override { return engine_.outputSampleRate(); }
    void apply(const EngineSettings& settings) override { engine_.apply(settings); }

private:
    // Not owned: the engine must outlive this adapter, so the test declares the engine first.
    AudioEngine& engine_;
};

TEST(PlaybackEndToEnd, ThreeTracksPlayThroughWithTwoAdvancesAndOneEnd) {
    ASSERT_TRUE(test::realtimeGuardInstalled());
    constexpr double rate = 44100;
    constexpr std::uint32_t step = 2205; // 50 ms
    // At 44,100 frames a second these last 1 s, about 0.68 s and about 1.18 s. The first track
    // ends exactly on a block boundary (20 blocks), while the second ends inside a block, so both
    // kinds of transition are rendered.
    const std::int64_t frames[] = {44100, 30000, 52000};
    std::map<std::string, std::filesystem::path> files;
    std::vector<Track> tracks;
    for (int i = 0; i < 3; ++i) {
        const auto& fixture = test::sharedAudioFixture({test::FixtureFormat::flac16, 44100, 2, frames[i]});
        Track track;
        track.id = "t" + std::to_string(i);
        // Integer division drops the fraction: 30,000 frames give 680 ms.
        track.durationMs = frames[i] * 1000 / 44100;
        files[track.id] = fixture.path;
        tracks.push_back(track);
    }

    AudioEngine engine{AudioEngine::AudioFormat{rate}};
    EngineCalls calls(engine);
    auto events = engine.events();
    ManualExecutor executor;
    FakeClock clock;
    PlaybackController controller(
        executor, calls, clock,
        [&](const Track& track, std::function<void(PlaybackController::Resolution)> done) {
            // Answers before returning, so looking up a source adds no waiting or second thread to
            // the test.
            done(ResolvedSource{std::make_shared<LocalFileSource>(files.at(track.id)), audioFileType::flac,
                                SourceKind::local, 0, false});
        },
        [](const Track&) { return true; }, [] { return true; });
    struct Played {
        std::string trackID;
        bool completed;
        bool operator==(const Played&) const = default;
    };
    std::vector<Played> played;
    controller.setOnPlayed([&](const Track& track, std::int64_t, bool completed, SourceKind) {
        played.push_back({track.id, completed});
    });

    // The limit of 50 attempts keeps an engine that never reports itself fed from holding the test
    // here for good.
    const auto settle = [&] {
        for (int attempt = 0; attempt < 50 && !engine.isFed(); ++attempt) {
        }
    };
    int advances = 0;
    int ends = 0;
    std::vector<std::int64_t> indexSeen;
    double largestPosition = 0;
    controller.play(tracks, 0, false);
    // The executor runs nothing by itself, so whatever play() posted has to be run here before the
    // revision is read.
    executor.runPending();
    ASSERT_EQ(controller.revision(), 1);

    // The three tracks need 58 blocks (126,100 frames / 2,205, rounded up); the limit of 200 ends
    // the test if the finish never comes.
    for (int block = 0; block < 200 && ends == 0; ++block) {
        settle();
        ASSERT_TRUE(engine.render(step));
        settle();
        while (auto event = events.tryNext()) {
            advances += std::holds_alternative<engineEvent::Advanced>(*event);
            ends += std::holds_alternative<engineEvent::Finished>(*event);
            controller.handleEvent(*event);
            // Runs the follow-up work of one event before the next is taken, so the controller
            // meets them one at a time.
            executor.runPending();
        }
        clock.advance(std::chrono::duration<double>(step / rate));
        controller.poll();
        // Notes the index only when it changes, so a skipped track or a step back would show in
        // the sequence.
        if (indexSeen.empty() || indexSeen.back() != controller.queue().index()) {
            indexSeen.push_back(controller.queue().index());
        }
        if (controller.queue().index() == 2) {
            // Keeps the peak, because the position is back at 0 once playback has ended.
            largestPosition = std::max(largestPosition, controller.position());
        }
    }

    EXPECT_EQ(advances, 2);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(indexSeen, (std::vector<std::int64_t>{0, 1, 2}));
    EXPECT_EQ(controller.revision(), 4) << "play, two advances and the end";
    EXPECT_EQ(played, (std::vector<Played>{{"t0", true}, {"t1", true}, {"t2", true}}));
    EXPECT_GT(largestPosition, 1.0) << "the position followed the last track";
    EXPECT_FALSE(controller.isPlaying());
    EXPECT_EQ(controller.position(), 0);
    EXPECT_EQ(controller.queue().index(), 2);
}

} // namespace
} // namespace lyrelle
