#include "Audio/AudioEngine.hpp"
#include "Audio/LocalFileSource.hpp"
#include "Audio/Renderer.hpp"
#include "Audio/SourceError.hpp"
#include "Base/Clock.hpp"
#include "Base/Json.hpp"
#include "Platform/PipeWireOutput.hpp"
#include "Support/AudioFixtures.hpp"
#include "Support/Eventually.hpp"
#include "Support/PipeWireTest.hpp"
#include "Support/TestByteSources.hpp"

#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace lyrelle {
namespace {

using namespace std::chrono_literals;

// Deterministic noise, so that a correlation has one clear peak.
std::vector<float> noise(std::size_t count, std::uint32_t seed) {
    std::vector<float> values(count);
    for (float& value : values) {
        seed = seed * 1664525U + 1013904223U;
        value = (static_cast<float>(seed >> 8) / 16777216.0F - 0.5F) * 0.5F;
    }
    return values;
}

using PipeWireOutputTest = test::PipeWireTest;

// How well a 1024-frame window of the source starting at `from` is found in the capture: the
// correlation coefficient at the best lag, and the level there against the source's, in dB.
struct Match {
    double correlation = 0;
    double levelDB = 0;
};

Match matchWindow(const std::vector<float>& left, const std::vector<float>& captured, std::size_t from) {
    constexpr std::size_t window = 1024;
    std::size_t bestLag = 0;
    double best = -1;
    for (std::size_t lag = 0; lag + window < captured.size() / 2; ++lag) {
        double dot = 0;
        for (std::size_t i = 0; i < window; i += 4) {
            dot += double{left[from + i]} * captured[2 * (lag + i)];
        }
        if (dot > best) {
            best = dot;
            bestLag = lag;
        }
    }
    double cross = 0;
    double source = 0;
    double heard = 0;
    for (std::size_t i = 0; i < window; ++i) {
        const double x = left[from + i];
        const double y = captured[2 * (bestLag + i)];
        cross += x * y;
        source += x * x;
        heard += y * y;
    }
    return {cross / std::sqrt(source * heard), 10 * std::log10(heard / source)};
}

// The capture holds the source at unity: nine windows spread over the source are found with the same
// level (on an idle machine the match is exact). A busy machine makes the graph skip cycles, which
// spoils the windows they fall into, so the bounds leave room for that and a majority must match.
void expectHeard(const std::vector<float>& left, const std::vector<float>& captured) {
    int matched = 0;
    std::string details;
    for (std::size_t tenth = 1; tenth <= 9; ++tenth) {
        const std::size_t from = left.size() * tenth / 10;
        const Match match = matchWindow(left, captured, from);
        if (match.correlation > 0.9 && std::abs(match.levelDB) < 0.5) {
            ++matched;
        }
        details += "window at " + std::to_string(from) + ": correlation " +
                   std::to_string(match.correlation) + ", level " + std::to_string(match.levelDB) + " dB\n";
    }
    EXPECT_GE(matched, 5) << details;
}

TEST_F(PipeWireOutputTest, PlaysTheRenderedAudioThroughTheSinkAtTheGraphRate) {
    Renderer renderer(48000);
    std::atomic<int> configurationChanges = 0;
    auto output = PipeWireOutput::connect(renderer, [&] { ++configurationChanges; });
    ASSERT_NE(output, nullptr);
    // Negotiated while connecting; a machine under load may take longer, which the output reports
    // as a configuration change.
    ASSERT_TRUE(test::eventually([&] { return output->sampleRate() != 0; }, test::realTimeLimit));
    ASSERT_EQ(output->sampleRate(), 48000) << "the stream takes the graph's rate";

    // Two seconds of noise on deck a, captured from the sink's monitor.
    constexpr std::size_t frames = 96000;
    const std::vector<float> left = noise(frames, 7);
    const std::vector<float> right = noise(frames, 99);
    for (std::size_t start = 0; start < frames; start += 12000) {
        auto buffer = std::make_unique<ScheduledBuffer>();
        buffer->left.assign(left.begin() + start, left.begin() + start + 12000);
        buffer->right.assign(right.begin() + start, right.begin() + start + 12000);
        buffer->frames = 12000;
        buffer->trackFrames = 12000;
        ASSERT_TRUE(renderer.deck(0).schedule(std::move(buffer)));
    }
    test::MonitorRecording recording(daemon_.runtimeDir() / "capture.wav", test::PipeWireDaemon::sinkName);
    renderer.deck(0).play();
    output->start();
    ASSERT_TRUE(test::eventually(
        [&] { return renderer.deck(0).sampleTime().value_or(0) >= static_cast<std::int64_t>(frames); },
        test::realTimeLimit));
    std::this_thread::sleep_for(200ms); // the sink's last quanta reach the monitor
    const std::vector<float> captured = recording.finish();
    ASSERT_GT(captured.size(), frames);
    expectHeard(left, captured);
    EXPECT_LE(configurationChanges.load(), 1) << "at most the late first negotiation";
}

} // namespace
} // namespace lyrelle

namespace lyrelle {
namespace {

TEST_F(PipeWireOutputTest, ADeckThatRunsDryPausesAndResumesWhenBytesArrive) {
    const auto& audio = test::sharedAudioFixture({test::FixtureFormat::wav16, 48000, 2, 48000 * 4});
    AudioEngine engine;
    EXPECT_FALSE(engine.render(1024)) << "an engine with an output renders nothing on request";
    // The first second of the file is there at first (the decoder reads ahead in large blocks).
    auto source =
        std::make_shared<test::HeldSource>(std::make_shared<LocalFileSource>(audio.path), 48000 * 4);
    engine.load("slow", source, audioFileType::wave, 0, 0, true);
    ASSERT_TRUE(test::eventually(
        [&] {
            const EngineStatus status = engine.status();
            return status.isBuffering && status.position > 0.2;
        },
        test::realTimeLimit))
        << "the deck ran dry";
    const double heldAt = engine.status().position;
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(engine.status().position, heldAt) << "the position holds while stalled";

    source->release();
    EXPECT_TRUE(test::eventually(
        [&] {
            const EngineStatus status = engine.status();
            return !status.isBuffering && status.position > heldAt + 0.2;
        },
        test::realTimeLimit));
    EXPECT_TRUE(engine.status().isPlaying);
}

TEST_F(PipeWireOutputTest, TheEnginePlaysAFixtureThroughTheStream) {
    const auto& audio = test::sharedAudioFixture({test::FixtureFormat::flac16, 48000, 2, 48000 * 2});
    AudioEngine engine;
    ASSERT_EQ(engine.outputSampleRate(), 48000);
    auto events = engine.events();
    test::MonitorRecording recording(daemon_.runtimeDir() / "engine.wav", test::PipeWireDaemon::sinkName);
    engine.load("fixture", std::make_shared<LocalFileSource>(audio.path), audioFileType::flac, 0, 0, true);
    bool finished = false;
    ASSERT_TRUE(test::eventually(
        [&] {
            while (auto event = events.tryNext()) {
                finished = finished || std::holds_alternative<engineEvent::Finished>(*event);
            }
            return finished;
        },
        test::realTimeLimit))
        << "the track ended";
    EXPECT_NEAR(engine.status().position, 2.0, 1e-9);
    std::this_thread::sleep_for(200ms);
    const std::vector<float> captured = recording.finish();
    ASSERT_GT(captured.size(), std::size_t{2 * 48000});
    expectHeard(audio.samples[0], captured);
}

} // namespace
} // namespace lyrelle

namespace lyrelle {
namespace {

// A fake clock that counts how often it is read: the engine's timer reads it on every tick while the
// output runs, so two reads after a step mean that a whole tick has judged the new time.
class WatchedClock final : public Clock {
public:
    Timestamp now() const override { return clock_.now(); }
    SteadyTime steadyNow() const override {
        ++reads_;
        return clock_.steadyNow();
    }
    void advance(std::chrono::duration<double> step) { clock_.advance(step); }
    std::int64_t reads() const { return reads_.load(); }

private:
    FakeClock clock_;
    mutable std::atomic<std::int64_t> reads_ = 0;
};

// The state the daemon reports for our output stream's node ("running", "idle", ...); empty when
// there is none.
std::string outputStreamState() {
    std::string text;
    if (FILE* pipe = popen("pw-dump 2>/dev/null", "r")) {
        std::array<char, 65536> chunk{};
        for (std::size_t read = 0; (read = fread(chunk.data(), 1, chunk.size(), pipe)) > 0;) {
            text.append(chunk.data(), read);
        }
        pclose(pipe);
    }
    const Json objects = Json::parse(text, nullptr, false);
    if (!objects.is_array()) {
        return {};
    }
    for (const Json& object : objects) {
        const Json props = object.value(Json::json_pointer("/info/props"), Json::object());
        if (props.value("application.name", "") == "Lyrelle" &&
            props.value("media.class", "") == "Stream/Output/Audio") {
            return object.value(Json::json_pointer("/info/state"), std::string());
        }
    }
    return {};
}

bool streamRuns() {
    return outputStreamState() == "running";
}

bool streamPaused() {
    const std::string state = outputStreamState();
    return !state.empty() && state != "running";
}

using test::eventually;

// Advances the clock, then waits until a timer tick has judged the new time, or the stream is paused
// (the timer no longer looks at the time then); whether the stream still runs.
bool runsAfter(WatchedClock& clock, std::chrono::duration<double> step) {
    clock.advance(step);
    const std::int64_t seen = clock.reads();
    EXPECT_TRUE(eventually([&] { return clock.reads() >= seen + 2 || streamPaused(); }));
    return streamRuns();
}

bool finishes(ChangeStream<EngineEvent>::Subscription& events) {
    return eventually([&] {
        while (auto event = events.tryNext()) {
            if (std::holds_alternative<engineEvent::Finished>(*event)) {
                return true;
            }
        }
        return false;
    });
}

constexpr auto almostIdleDelay = AudioEngine::outputIdleDelay - 100ms;

// An engine on the daemon, timed by a clock the test steps, and two seconds of audio for it.
struct SteppedEngine {
    const test::AudioFixture& audio =
        test::sharedAudioFixture({test::FixtureFormat::flac16, 48000, 2, 48000 * 2});
    WatchedClock clock;
    AudioEngine engine{std::nullopt, clock};
    ChangeStream<EngineEvent>::Subscription events = engine.events();

    void load(const std::string& token) {
        engine.load(token, std::make_shared<LocalFileSource>(audio.path), audioFileType::flac, 0, 0, true);
    }
    // Loads a first track; whether it plays, its stream running.
    bool startsPlaying() {
        load("first");
        return eventually([&] { return engine.status().position > 0.2; }) && eventually(streamRuns);
    }
};

TEST_F(PipeWireOutputTest, AStoppedEnginePausesItsStreamAfterTheIdleDelayAndPlaysAgainAfterwards) {
    SteppedEngine stepped;
    auto& [audio, clock, engine, events] = stepped;
    ASSERT_TRUE(stepped.startsPlaying()) << "the track plays";
    engine.stop();

    EXPECT_TRUE(runsAfter(clock, almostIdleDelay)) << "not before the delay";
    clock.advance(100ms);
    EXPECT_TRUE(eventually(streamPaused)) << "the stream is paused once the delay has passed";

    test::MonitorRecording recording(daemon_.runtimeDir() / "again.wav", test::PipeWireDaemon::sinkName);
    stepped.load("again");
    ASSERT_TRUE(finishes(events)) << "the next play ends";
    EXPECT_NEAR(engine.status().position, 2.0, 1e-9);
    std::this_thread::sleep_for(200ms); // the sink's last quanta reach the monitor
    const std::vector<float> captured = recording.finish();
    ASSERT_GT(captured.size(), std::size_t{2 * 48000});
    expectHeard(audio.samples[0], captured);
}

// Idle time counts from the last moment something was meant to play: neither a pause of the user's
// nor the gap before the next track adds up with earlier idle time.
TEST_F(PipeWireOutputTest, APauseOrAGapBetweenTracksShorterThanTheDelayKeepsTheStreamRunning) {
    SteppedEngine stepped;
    auto& [audio, clock, engine, events] = stepped;
    ASSERT_TRUE(stepped.startsPlaying()) << "the track plays";

    engine.pause();
    EXPECT_TRUE(runsAfter(clock, almostIdleDelay)) << "a pause shorter than the delay";
    engine.play();
    ASSERT_TRUE(finishes(events)) << "the track plays to its end";

    EXPECT_TRUE(runsAfter(clock, almostIdleDelay)) << "the pause and the time after the end are not added up";
    stepped.load("second");
    ASSERT_TRUE(finishes(events)) << "the next track plays to its end";

    EXPECT_TRUE(runsAfter(clock, almostIdleDelay))
        << "the gap before the second track and the time after it are not added up";
    clock.advance(100ms);
    EXPECT_TRUE(eventually(streamPaused));
}

} // namespace
} // namespace lyrelle
