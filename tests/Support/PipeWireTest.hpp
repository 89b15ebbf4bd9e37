#pragma once

#include "Support/PipeWireDaemon.hpp"
#include "Support/RealtimeGuard.hpp"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/types.h>
#include <vector>

namespace lyrelle::test {

// A test with its own PipeWire daemon; it skips without one, except in CI where that fails.
class PipeWireTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(realtimeGuardInstalled());
        if (!daemon_.available()) {
            const char* ci = std::getenv("CI");
            if (ci != nullptr && std::string(ci) == "true") {
                FAIL() << "no private PipeWire daemon: " << daemon_.failure();
            }
            GTEST_SKIP() << "no private PipeWire daemon: " << daemon_.failure();
        }
    }
    PipeWireDaemon daemon_;
};

// Records a sink's monitor into a WAV file at 48 kHz, stereo float, until finished.
class MonitorRecording {
public:
    MonitorRecording(std::filesystem::path file, const std::string& sink);
    ~MonitorRecording();
    MonitorRecording(const MonitorRecording&) = delete;
    MonitorRecording& operator=(const MonitorRecording&) = delete;

    // Stops the recorder and returns the interleaved stereo samples.
    std::vector<float> finish();

private:
    std::filesystem::path file_;
    pid_t pid_ = -1;
};

} // namespace lyrelle::test
