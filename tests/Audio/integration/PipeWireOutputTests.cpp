#include "Audio/AudioEngine.hpp"
#include "Audio/LocalFileSource.hpp"
#include "Audio/Renderer.hpp"
#include "Audio/SourceError.hpp"
#include "Platform/PipeWireOutput.hpp"
#include "Support/AudioFixtures.hpp"
#include "Support/Eventually.hpp"
#include "Support/PipeWireTest.hpp"
#include "Support/TestByteSources.hpp"

#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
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
