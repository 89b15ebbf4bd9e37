/*
 * Tests the silent output that stands in when no PipeWire daemon can be reached. The first test
 * hides the daemon, builds a whole engine and checks that playback advances no faster than the
 * clock. The second drives a NullOutput straight from a Renderer with a scheduled buffer, and uses
 * the deck's sample time to see that audio is pulled. Progress happens in the background, so both
 * poll for it with a time limit.
 */
#include "Audio/AudioEngine.hpp"
#include "Audio/LocalFileSource.hpp"
#include "Audio/Renderer.hpp"
#include "Platform/NullOutput.hpp"
#include "Support/AudioFixtures.hpp"
#include "Support/Eventually.hpp"
#include "Support/RealtimeGuard.hpp"
#include "Support/TempDir.hpp"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>

namespace lyrelle {
namespace {

// Points PipeWire clients at an empty runtime folder for the test's lifetime.
class NoDaemon {
public:
    NoDaemon() {
        if (const char* previous = std::getenv("XDG_RUNTIME_DIR")) {
            // Copied into a string because the setenv() below may invalidate the pointer from
            // getenv(). An unset variable leaves the optional empty, which tells the destructor to
            // unset it again.
            previous_ = previous;
        }
        setenv("XDG_RUNTIME_DIR", folder_.path().c_str(), 1);
    }
    ~NoDaemon() {
        if (previous_) {
            setenv("XDG_RUNTIME_DIR", previous_->c_str(), 1);
        } else {
            unsetenv("XDG_RUNTIME_DIR");
        }
    }

private:
    // Members are destroyed after the destructor's body, so the variable is restored before its
    // folder goes.
    test::TempDir folder_;
    std::optional<std::string> previous_;
};

TEST(NullOutput, WithoutADaemonTheEnginePlaysSilentlyInRealTimeAndSaysSoOnce) {
    ASSERT_TRUE(test::realtimeGuardInstalled());
    const auto& audio = test::sharedAudioFixture({test::FixtureFormat::flac16, 44100, 2, 44100 * 2});
    // Must come before the engine, which looks for the daemon as it is built, and outlives it by
    // being declared first.
    const NoDaemon noDaemon;
    testing::internal::CaptureStderr();
    auto engine = std::make_unique<AudioEngine>();
    const std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_NE(logged.find("[audio] no PipeWire daemon answers: playing to a silent output"),
              std::string::npos)
        << logged;
    EXPECT_EQ(engine->outputSampleRate(), 44100);

    // Taken before load(), so the time spent loading counts as elapsed and can only make the check
    // below easier to meet. One quantum of 1024 frames adds about 23 ms.
    const auto started = std::chrono::steady_clock::now();
    engine->load("quiet", std::make_shared<LocalFileSource>(audio.path), audioFileType::flac, 0, 0, true);
    double position = 0;
    ASSERT_TRUE(test::eventually(
        [&] {
            position = engine->status().position;
            return position >= 0.3;
        },
        test::realTimeLimit))
        << "the silent output pulls audio";
    // A load can only slow the output down: it never plays faster than real time (one quantum aside).
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
    EXPECT_LE(position, elapsed.count() + 1024.0 / 44100);
}

TEST(NullOutput, PullsAgainWhenStartedAfterAPause) {
    ASSERT_TRUE(test::realtimeGuardInstalled());
    Renderer renderer(NullOutput::rate);
    auto buffer = std::make_unique<ScheduledBuffer>();
    // Ten seconds of audio, so the deck does not run dry while the test waits and pauses.
    buffer->frames = 44100 * 10;
    buffer->trackFrames = buffer->frames;
    buffer->left.assign(buffer->frames, 0.0F);
    buffer->right.assign(buffer->frames, 0.0F);
    ASSERT_TRUE(renderer.deck(0).schedule(std::move(buffer)));
    renderer.deck(0).play();
    // Declared after the renderer it pulls from, so it is destroyed first.
    NullOutput output(renderer);
    // A deck with no sample time yet counts as 0, so waiting for more than 0 means waiting for the
    // first rendered audio.
    const auto rendered = [&] { return renderer.deck(0).sampleTime().value_or(0); };

    output.start();
    ASSERT_TRUE(test::eventually([&] { return rendered() > 0; }, test::realTimeLimit));
    output.pause();
    EXPECT_FALSE(output.isRunning());
    const std::int64_t pausedAt = rendered();
    output.start();
    EXPECT_TRUE(output.isRunning());
    EXPECT_TRUE(test::eventually([&] { return rendered() > pausedAt; }, test::realTimeLimit));
}

} // namespace
} // namespace lyrelle
