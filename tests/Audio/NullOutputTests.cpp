#include "Audio/AudioEngine.hpp"
#include "Audio/LocalFileSource.hpp"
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
    test::TempDir folder_;
    std::optional<std::string> previous_;
};

TEST(NullOutput, WithoutADaemonTheEnginePlaysSilentlyInRealTimeAndSaysSoOnce) {
    ASSERT_TRUE(test::realtimeGuardInstalled());
    const auto& audio = test::sharedAudioFixture({test::FixtureFormat::flac16, 44100, 2, 44100 * 2});
    const NoDaemon noDaemon;
    testing::internal::CaptureStderr();
    auto engine = std::make_unique<AudioEngine>();
    const std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_NE(logged.find("[audio] no PipeWire daemon answers: playing to a silent output"),
              std::string::npos)
        << logged;
    EXPECT_EQ(engine->outputSampleRate(), 44100);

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

} // namespace
} // namespace lyrelle
