#include "Audio/Renderer.hpp"
#include "Platform/PipeWireOutput.hpp"
#include "Support/PipeWireDaemon.hpp"
#include "Support/RealtimeGuard.hpp"

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace lyrelle {
namespace {

using namespace std::chrono_literals;

bool inCI() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string(ci) == "true";
}

// Deterministic noise, so that a correlation has one clear peak.
std::vector<float> noise(std::size_t count, std::uint32_t seed) {
    std::vector<float> values(count);
    for (float& value : values) {
        seed = seed * 1664525U + 1013904223U;
        value = (static_cast<float>(seed >> 8) / 16777216.0F - 0.5F) * 0.5F;
    }
    return values;
}

std::vector<float> readRawFloats(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> values(bytes.size() / sizeof(float));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(float));
    return values;
}

class PipeWireOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::realtimeGuardInstalled());
        if (!daemon_.available()) {
            if (inCI()) {
                FAIL() << "no private PipeWire daemon: " << daemon_.failure();
            }
            GTEST_SKIP() << "no private PipeWire daemon: " << daemon_.failure();
        }
    }
    test::PipeWireDaemon daemon_;
};

TEST_F(PipeWireOutputTest, PlaysTheRenderedAudioThroughTheSinkAtTheGraphRate) {
    Renderer renderer(48000);
    int configurationChanges = 0;
    auto output = PipeWireOutput::connect(renderer, [&] { ++configurationChanges; });
    ASSERT_NE(output, nullptr);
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
    const auto capture = daemon_.runtimeDir() / "capture.wav";
    const auto raw = daemon_.runtimeDir() / "capture.f32";
    const pid_t recorder = fork();
    if (recorder == 0) {
        execlp("pw-record", "pw-record", "-P", "{ stream.capture.sink=true }", "--target",
               test::PipeWireDaemon::sinkName, "--rate", "48000", "--channels", "2", "--format", "f32",
               capture.c_str(), nullptr);
        _exit(127);
    }
    std::this_thread::sleep_for(300ms);
    renderer.deck(0).play();
    output->start();
    for (int i = 0; i < 200 && renderer.deck(0).sampleTime().value_or(0) < static_cast<std::int64_t>(frames);
         ++i) {
        std::this_thread::sleep_for(20ms);
    }
    std::this_thread::sleep_for(200ms);
    kill(recorder, SIGINT);
    int status = 0;
    waitpid(recorder, &status, 0);
    ASSERT_EQ(test::runCommand("sox '" + capture.string() + "' -t f32 '" + raw.string() + "'"), 0);
    const std::vector<float> captured = readRawFloats(raw);
    ASSERT_GT(captured.size(), frames);

    // Find where a window from the middle of the source lies in the capture.
    constexpr std::size_t window = 2048;
    constexpr std::size_t from = 48000;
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
    // From there on, one second of the capture equals the source (same rate, unity volume).
    const std::size_t offset = bestLag - from;
    double sourcePower = 0;
    double errorPower = 0;
    for (std::size_t i = 0; i < 48000 && offset + i < captured.size() / 2; ++i) {
        const double l = captured[2 * (offset + i)];
        const double r = captured[2 * (offset + i) + 1];
        sourcePower += double{left[i]} * left[i] + double{right[i]} * right[i];
        errorPower += (l - left[i]) * (l - left[i]) + (r - right[i]) * (r - right[i]);
    }
    EXPECT_LT(10 * std::log10(errorPower / sourcePower), -60) << "lag " << offset;
    EXPECT_EQ(configurationChanges, 0);
}

} // namespace
} // namespace lyrelle
