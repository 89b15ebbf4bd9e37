#include "Audio/AudioEngine.hpp"
#include "Audio/LocalFileSource.hpp"
#include "Platform/AudioOutputManager.hpp"
#include "Platform/RateRequester.hpp"
#include "Support/AudioFixtures.hpp"
#include "Support/Eventually.hpp"
#include "Support/PipeWireTest.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace lyrelle {
namespace {

using namespace std::chrono_literals;

constexpr const char* otherSink = "lyrelle-other-sink";

using test::eventually;

// Accepts each rate and only notes it, so a test can tell which calls got past the manager's own
// checks without the graph changing its rate.
class CountingRequester final : public RateRequester {
public:
    bool requestSampleRate(double rate) override {
        requested.push_back(rate);
        return true;
    }
    std::vector<double> requested;
};

class OutputDevicesTest : public test::PipeWireTest {
protected:
    // Zero stands for an unknown sink, which is why callers check the id against 0 before using
    // it.
    std::uint32_t idOf(const AudioOutputManager& manager, const std::string& uid) {
        const auto device = manager.device(uid);
        return device ? device->id : 0;
    }
    // Returns only once the manager lists the sink, because creation in the daemon and its arrival
    // in the manager are separate steps. If it never arrives the expectation fails and the result
    // is 0.
    std::uint32_t addSink(const AudioOutputManager& manager, const std::string& uid) {
        EXPECT_TRUE(test::PipeWireDaemon::createSink(uid, "Other sink"));
        EXPECT_TRUE(eventually([&] { return manager.device(uid).has_value(); }));
        return idOf(manager, uid);
    }
    // A track of a few seconds playing on a fresh engine.
    void startPlaying(AudioEngine& engine) {
        // Six seconds at 48000 Hz. The switching test needs about 0.3 + 1 + 0.5 seconds of
        // playback, so the track does not end under it.
        const auto& audio = test::sharedAudioFixture({test::FixtureFormat::wav16, 48000, 2, 48000 * 6});
        engine.load("track", std::make_shared<LocalFileSource>(audio.path), audioFileType::wave, 0, 0, true);
        ASSERT_TRUE(eventually([&] { return engine.status().position > 0.3; })) << "the track plays";
    }
};

TEST_F(OutputDevicesTest, ListsTheSinksWithTheirFactsAndTheDefaultOnce) {
    CountingRequester rates;
    AudioOutputManager manager(rates);
    addSink(manager, otherSink);

    const std::vector<OutputDevice> devices = manager.outputDevices();
    // The daemon's own test sink and the one just added.
    ASSERT_EQ(devices.size(), 2U);
    EXPECT_EQ(std::ranges::count_if(devices, &OutputDevice::isDefault), 1);
    const auto first = manager.device(test::PipeWireDaemon::sinkName);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isDefault) << "WirePlumber chose the first sink";
    EXPECT_EQ(manager.defaultOutputID(), first->id);
    EXPECT_EQ(first->name, "Test sink");
    EXPECT_EQ(first->transport, "Virtuel");
    EXPECT_EQ(first->sampleRate, 48000);
    EXPECT_EQ(first->availableSampleRates, (std::vector<double>{44100, 48000, 88200, 96000}))
        << "what the null sink takes, within the daemon's allowed rates";
    EXPECT_EQ(manager.sampleRate(first->id), 48000);
    EXPECT_EQ(manager.availableSampleRates(first->id), first->availableSampleRates);
    EXPECT_EQ(manager.device("no-such-sink"), std::nullopt);
    EXPECT_EQ(manager.sampleRate(999999), 0);

    EXPECT_FALSE(manager.setSampleRate(first->id, 32000)) << "not offered";
    EXPECT_TRUE(manager.setSampleRate(first->id, 48000)) << "already the rate";
    // Neither call above reached the requester: 32000 is refused because it is not in the list,
    // and 48000 succeeds at once because it is the current rate. Only 96000, offered and
    // different, is passed on.
    EXPECT_TRUE(rates.requested.empty());
    EXPECT_TRUE(manager.setSampleRate(first->id, 96000));
    EXPECT_EQ(rates.requested, std::vector<double>{96000});
}

TEST_F(OutputDevicesTest, CallsTheLatestCallbackWhenASinkComesOrGoes) {
    CountingRequester rates;
    AudioOutputManager manager(rates);
    std::atomic<int> firstCalls = 0;
    std::atomic<int> secondCalls = 0;
    std::atomic<std::size_t> listedInCallback = 0;
    manager.observe([&] { ++firstCalls; });
    manager.observe([&] {
        // The size is stored before the counter rises, so a test that has seen the new count also
        // reads the list size belonging to it.
        listedInCallback = manager.outputDevices().size();
        ++secondCalls;
    });

    const std::uint32_t id = addSink(manager, otherSink);
    ASSERT_NE(id, 0U);
    EXPECT_TRUE(eventually([&] { return secondCalls.load() >= 1; }));
    EXPECT_EQ(listedInCallback.load(), 2U) << "the new sink is listed when the callback runs";
    // One new sink may cause several calls, so the removal is measured against this count and not
    // against a fixed number.
    const int afterCreate = secondCalls.load();

    ASSERT_EQ(test::runCommand("pw-cli destroy " + std::to_string(id) + " >/dev/null 2>&1"), 0);
    EXPECT_TRUE(eventually([&] { return secondCalls.load() > afterCreate; }));
    EXPECT_FALSE(manager.device(otherSink).has_value());
    EXPECT_EQ(listedInCallback.load(), 1U);
    EXPECT_EQ(firstCalls.load(), 0) << "the replaced callback is never called";
}

TEST_F(OutputDevicesTest, SwitchingTheOutputMovesPlaybackToTheOtherSinkWhereItWas) {
    AudioEngine engine;
    AudioOutputManager manager(engine);
    const std::uint32_t other = addSink(manager, otherSink);
    // Subscribed before the switch, so that its OutputChanged event cannot be missed. Earlier
    // events may be queued too, and the loop below discards them.
    auto events = engine.events();
    startPlaying(engine);

    test::MonitorRecording recording(daemon_.runtimeDir() / "other.wav", otherSink);
    const double before = engine.status().position;
    ASSERT_TRUE(engine.setOutputDevice(other));
    EXPECT_TRUE(eventually([&] {
        while (auto event = events.tryNext()) {
            if (std::holds_alternative<engineEvent::OutputChanged>(*event)) {
                return true;
            }
        }
        return false;
    }));
    EXPECT_GE(engine.status().position, before - 0.05) << "it resumes where it was, not from the start";
    ASSERT_TRUE(eventually([&] { return engine.status().position > before + 1; })) << "and plays on";
    EXPECT_TRUE(engine.status().isPlaying);

    const std::vector<float> captured = recording.finish();
    const auto loud = std::ranges::count_if(captured, [](float sample) { return std::abs(sample) > 0.01F; });
    // A second of interleaved stereo at 48000 Hz is about 96000 samples, so roughly half of them
    // must be above the noise threshold.
    EXPECT_GT(loud, 48000) << "the other sink hears the track";

    // When the chosen sink goes away, the session manager moves the stream back to the default.
    ASSERT_EQ(test::runCommand("pw-cli destroy " + std::to_string(other) + " >/dev/null 2>&1"), 0);
    const double beforeRemoval = engine.status().position;
    EXPECT_TRUE(eventually([&] { return engine.status().position > beforeRemoval + 0.5; }))
        << "playback goes on without the sink";

    EXPECT_FALSE(engine.setOutputDevice(999999)) << "no such sink";
}

TEST_F(OutputDevicesTest, ASinkFollowsTheRateOurStreamAsksFor) {
    AudioEngine engine;
    AudioOutputManager manager(engine);
    startPlaying(engine);
    const std::uint32_t id = manager.defaultOutputID();
    ASSERT_NE(id, 0U);
    // The start rate must differ from 44100, or the manager would report success without asking
    // the stream for anything.
    ASSERT_EQ(manager.sampleRate(id), 48000);

    // A loaded machine can take longer than the confirmation allows: ask again a few times.
    bool followed = false;
    for (int attempt = 0; attempt < 3 && !followed; ++attempt) {
        followed = manager.setSampleRate(id, 44100);
    }
    EXPECT_TRUE(followed);
    EXPECT_TRUE(eventually([&] { return manager.sampleRate(id) == 44100; }))
        << "the mirror sees the new format";
    EXPECT_TRUE(eventually([&] { return engine.outputSampleRate() == 44100; })) << "the graph follows";
    const double position = engine.status().position;
    EXPECT_TRUE(eventually([&] { return engine.status().position > position + 0.3; })) << "and plays on";
}

// Needs no daemon: an engine built with a fixed format has no device to switch and no stream to
// ask, so both calls return false.
TEST(OutputDevices, AnOfflineEngineKeepsItsOutput) {
    AudioEngine engine(AudioEngine::AudioFormat{44100});
    EXPECT_FALSE(engine.setOutputDevice(1));
    EXPECT_FALSE(engine.requestSampleRate(48000));
}

} // namespace
} // namespace lyrelle
