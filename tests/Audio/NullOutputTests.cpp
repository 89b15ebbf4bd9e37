#include "Audio/AudioEngine.hpp"
#include "Audio/LocalFileSource.hpp"
#include "Support/AudioFixtures.hpp"
#include "Support/RealtimeGuard.hpp"
#include "Support/TempDir.hpp"

#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>

namespace lyrelle {
namespace {

using namespace std::chrono_literals;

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

    engine->load("quiet", std::make_shared<LocalFileSource>(audio.path), audioFileType::flac, 0, 0, true);
    double position = 0;
    for (int i = 0; i < 100 && position < 0.3; ++i) {
        std::this_thread::sleep_for(10ms);
        position = engine->status().position;
    }
    EXPECT_GE(position, 0.3) << "the silent output pulls audio at its pace";
    EXPECT_LT(position, 1.5);
}

} // namespace
} // namespace lyrelle
