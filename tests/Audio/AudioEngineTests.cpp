/*
 * Plays tracks through AudioEngine without an audio device and compares the rendered samples, the
 * status and the events with what the fixture files hold. The OfflineEngine harness owns the
 * engine, pulls frames out of it and collects them in left and right. Loads and seeks finish in
 * the background, so a test usually settles the harness before it looks at a position, and clears
 * the output before it renders the part to compare. Special sources stand in for a slow or failing
 * one by holding back, failing or recording reads. The later tests stream from a local server
 * double to mix seeks with real fetching.
 */
#include "Audio/AudioDecoder.hpp"
#include "Audio/AudioEngine.hpp"
#include "Audio/LocalFileSource.hpp"
#include "Audio/ProgressiveHTTPSource.hpp"
#include "Audio/SourceError.hpp"
#include "ServerDouble/ServerDouble.hpp"
#include "ServerDouble/StreamRoute.hpp"
#include "Support/AudioFixtures.hpp"
#include "Support/Eventually.hpp"
#include "Support/MemoryWave.hpp"
#include "Support/OfflineEngine.hpp"
#include "Support/TempDir.hpp"
#include "Support/TestByteSources.hpp"
#include "Support/TestSignals.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>
#include <optional>
#include <random>
#include <span>

namespace lyrelle {
namespace {

using test::FixtureFormat;

// Both the rate of most fixtures and the engine's output rate. Because they agree, no resampling
// takes place and the output can be compared with the file sample for sample.
constexpr double rate = 44100;
constexpr std::uint32_t step = 4410; // 0.1 s

// A local file that claims to be a half-received stream, and remembers the lowest offset read since
// it was last asked.
class RemoteLikeSource final : public ByteSource {
public:
    explicit RemoteLikeSource(std::shared_ptr<ByteSource> base) : base_(std::move(base)) {}

    // Gives the largest possible offset if nothing was read since the last mark.
    std::int64_t lowestReadSinceMark() const { return lowest_.load(); }
    // Resets to the maximum, so that the next read lowers it whatever its offset is.
    void mark() { lowest_.store(std::numeric_limits<std::int64_t>::max()); }

    std::int64_t length() const override { return base_->length(); }
    bool isLocal() const override { return false; }
    // Not local and half received: together these make the engine treat the file as a partly
    // received stream, although the bytes are all at hand.
    double bufferedFraction() const override { return 0.5; }
    std::int64_t read(std::int64_t offset, std::uint8_t* buffer, std::int64_t count) override {
        // Keeps the minimum without a lock, as reads come from the engine's threads while the test
        // asks. A failed exchange reloads `lowest`, so the loop ends as soon as this offset is
        // stored or another thread has stored one at least as low. The offset is noted before the
        // read, so a read that fails still counts.
        std::int64_t lowest = lowest_.load();
        while (offset < lowest && !lowest_.compare_exchange_weak(lowest, offset)) {
        }
        return base_->read(offset, buffer, count);
    }
    // These three do nothing because the file behind them does not wait for bytes, so there is no
    // blocked read to wake.
    void interruptReads() override {}
    void resumeReads() override {}
    void cancel() override {}

private:
    std::shared_ptr<ByteSource> base_;
    std::atomic<std::int64_t> lowest_ = std::numeric_limits<std::int64_t>::max();
};

const test::AudioFixture& fixture(double seconds, FixtureFormat format = FixtureFormat::flac16,
                                  int channels = 2) {
    // The length is cut to whole frames, so 3 seconds give 132300. The fixtures are shared between
    // tests and must not be changed.
    return test::sharedAudioFixture(
        {format, static_cast<int>(rate), channels, static_cast<std::int64_t>(seconds * rate)});
}

std::shared_ptr<ByteSource> sourceOf(const test::AudioFixture& audio) {
    return std::make_shared<LocalFileSource>(audio.path);
}

using test::OfflineEngine;

// The reference from `from` on, scaled, as the engine must play it.
std::vector<float> reference(const test::AudioFixture& audio, int channel, std::int64_t from,
                             std::size_t count, float gain = 1.0F) {
    // Frames past the end of the track count as silence: in a track of one second, 200 frames from
    // 44000 are 100 samples and then 100 zeros. `from` must not be negative, as it is converted to
    // an unsigned index.
    std::vector<float> values;
    for (std::size_t i = 0; i < count; ++i) {
        const auto frame = static_cast<std::size_t>(from) + i;
        values.push_back(frame < audio.samples[channel].size() ? audio.samples[channel][frame] * gain : 0.0F);
    }
    return values;
}

bool isReady(const EngineEvent& event, const std::string& token) {
    // Any other kind of event gives a null pointer here and so false, not an exception.
    const auto* ready = std::get_if<engineEvent::Ready>(&event);
    return ready != nullptr && ready->token == token;
}

TEST(AudioEngine, ANewEngineIsQuietAndEmpty) {
    OfflineEngine harness;
    const EngineStatus status = harness.engine.status();
    EXPECT_EQ(status.token, std::nullopt);
    EXPECT_FALSE(status.isPlaying);
    EXPECT_FALSE(status.hasNextPrepared);
    EXPECT_EQ(status.outputSampleRate, rate);
    EXPECT_EQ(harness.engine.currentSettings(), EngineSettings{});
    // With nothing loaded a render still delivers as many frames as were asked for, all zero.
    harness.renderFrames(10000);
    EXPECT_EQ(harness.left, std::vector<float>(10000, 0.0F));
}

TEST(AudioEngine, ALoadWithoutAutoplayStaysSilentUntilPlay) {
    const auto& audio = fixture(3);
    OfflineEngine harness;
    // The last arguments are the gain in dB, the start position in seconds and whether to play at
    // once. The ready event must come without autoplay too.
    harness.engine.load("t1", sourceOf(audio), audioFileType::flac, 0, 0, false);
    const auto events = harness.takeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(isReady(events[0], "t1"));
    EngineStatus status = harness.engine.status();
    EXPECT_EQ(status.token, "t1");
    EXPECT_FALSE(status.isPlaying);
    EXPECT_FALSE(status.isBuffering);
    EXPECT_NEAR(status.duration, 3.0, 1e-9);

    // Rendering while the track waits must not use it up: after play() the comparison starts at
    // frame 0 and not at 8820.
    harness.renderFrames(8820);
    EXPECT_EQ(harness.left, std::vector<float>(8820, 0.0F));
    harness.clearOutput();

    harness.engine.play();
    harness.renderFrames(2 * 44100);
    EXPECT_EQ(harness.left, reference(audio, 0, 0, 2 * 44100));
    EXPECT_EQ(harness.right, reference(audio, 1, 0, 2 * 44100));
    status = harness.engine.status();
    EXPECT_TRUE(status.isPlaying);
    EXPECT_NEAR(status.position, 2.0, 1e-9);
}

TEST(AudioEngine, StartAtPositionsOnTheExactFrame) {
    const auto& audio = fixture(100);
    OfflineEngine harness;
    harness.engine.load("far", sourceOf(audio), audioFileType::flac, 0, 95.5, true);
    // The position is checked before the first render, so it has to come from the start time alone
    // and not from played frames.
    harness.settle();
    EXPECT_NEAR(harness.engine.status().position, 95.5, 1e-6);
    harness.renderFrames(44100);
    // 95.5 * 44100 is frame 4211550, a whole number, so the first sample heard is known exactly.
    const auto first = static_cast<std::int64_t>(95.5 * rate);
    EXPECT_EQ(harness.left, reference(audio, 0, first, 44100));
    EXPECT_NEAR(harness.engine.status().position, 96.5, 1e-6);
}

TEST(AudioEngine, GainScalesTheTrackUnlessInDirectMode) {
    const auto& audio = fixture(2);
    OfflineEngine harness;
    harness.engine.load("quiet", sourceOf(audio), audioFileType::flac, -6, 0, true);
    harness.renderFrames(44100);
    const std::vector<float> expected = reference(audio, 0, 0, 44100);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // -6 dB is a factor of 10^(-6/20), about 0.501187. The comparison has a tolerance because
        // the engine may round the product differently.
        ASSERT_NEAR(harness.left[i], expected[i] * 0.501187F, 1e-6F) << i;
    }

    EngineSettings direct;
    direct.directMode = true;
    harness.engine.apply(direct);
    harness.clearOutput();
    // The same gain of -6 dB is passed again, but in direct mode the output must equal the file
    // exactly, with no multiplication left in the path.
    harness.engine.load("direct", sourceOf(audio), audioFileType::flac, -6, 0, true);
    harness.renderFrames(44100);
    EXPECT_EQ(harness.left, expected);
}

TEST(AudioEngine, SettingsAreClampedWhereTheyReachTheGraph) {
    const auto& audio = fixture(3);
    OfflineEngine harness;
    EngineSettings settings;
    settings.volume = 1.5F; // plays as 1.0
    settings.eqEnabled = true;
    settings.directMode = true; // the equaliser stays bypassed
    settings.eqGains = std::vector<float>(10, 20.0F);
    settings.preampDB = -30;
    harness.engine.apply(settings);
    // Clamping must not write back: the caller gets the values it gave, such as a volume of 1.5,
    // while the sound below shows the limited ones.
    EXPECT_EQ(harness.engine.currentSettings(), settings) << "stored as given";
    harness.engine.load("t", sourceOf(audio), audioFileType::flac, 0, 0, true);
    harness.renderFrames(22050);
    EXPECT_EQ(harness.left, reference(audio, 0, 0, 22050));

    // The track goes on while muted. Five renders of 22050 frames are made in this test, and the
    // last one starts at 4 * 22050 = 88200, which is where the comparison at the end begins.
    harness.engine.setOutputMuted(true);
    harness.renderFrames(22050); // the ramp to 0 takes one step
    harness.clearOutput();
    harness.renderFrames(22050);
    EXPECT_EQ(harness.left, std::vector<float>(22050, 0.0F));

    harness.engine.setOutputMuted(false); // back to 1.0, not to the stored 1.5
    harness.renderFrames(22050);
    harness.clearOutput();
    harness.renderFrames(22050);
    EXPECT_EQ(harness.left, reference(audio, 0, 88200, 22050));
}

// A WAV in memory holding a sine at `frequency` on both channels.
std::shared_ptr<ByteSource> sineWave(double frequency, double seconds) {
    // The peak is about a quarter of full scale. A boost of 12 dB multiplies it by about 3.98, to
    // 0.97, so the equaliser tests stay just below clipping.
    return test::memoryWave(
        static_cast<std::uint32_t>(rate), static_cast<std::uint32_t>(seconds * rate),
        [&](std::uint32_t frame) {
            const double level = 8000.0 / 32767 * std::sin(2 * std::numbers::pi * frequency * frame / rate);
            return test::StereoLevels{level, level};
        });
}

// The level in dB of a sine played through the engine with these settings, against the file.
double levelThroughEngine(const std::vector<EngineSettings>& settingsInOrder, double frequency) {
    OfflineEngine harness;
    // The settings go to the same engine one after another, so a later one works on the state the
    // earlier ones left. Some of the cases below depend on exactly that.
    for (const EngineSettings& settings : settingsInOrder) {
        harness.engine.apply(settings);
    }
    harness.engine.load("sine", sineWave(frequency, 1), audioFileType::wave, 0, 0, true);
    harness.renderFrames(44100);
    double power = 0;
    // Measures the second half second only, after the filters have settled from the start of the
    // tone.
    for (std::size_t i = 22050; i < 44100; ++i) {
        power += double{harness.left[i]} * harness.left[i];
    }
    const double amplitude = 8000.0 / 32768.0;
    // The mean power of a sine is half its squared amplitude, so an unchanged tone gives 0 dB and
    // one of twice the amplitude about 6.02 dB.
    return 10 * std::log10(power / 22050 / (amplitude * amplitude / 2));
}

TEST(AudioEngine, ApplyingSettingsSetsTheEqualiserAsTheUserSeesIt) {
    EngineSettings lifted; // 4 kHz band at 20 dB, applied as 12
    lifted.eqEnabled = true;
    lifted.eqGains[7] = 20;
    EngineSettings fiveCut = lifted; // five values: only the five lowest bands change (to -12)
    fiveCut.eqGains = std::vector<float>(5, -20.0F);
    EngineSettings quietPreamp;
    quietPreamp.eqEnabled = true;
    quietPreamp.preampDB = -30; // applied as -12
    EngineSettings direct = lifted;
    direct.directMode = true;
    // An empty list of gains changes no band. Applied after `direct`, it switches the equaliser on
    // with the bands that were set while it was bypassed.
    EngineSettings onWithoutGains;
    onWithoutGains.eqEnabled = true;
    onWithoutGains.eqGains.clear();

    EXPECT_NEAR(levelThroughEngine({lifted}, 4000), 12.0, 0.05);
    // 11.84 dB: the 4 kHz band kept its 12 dB; the five cut bands leak -0.16 dB up there.
    EXPECT_NEAR(levelThroughEngine({lifted, fiveCut}, 4000), 11.84, 0.05);
    EXPECT_NEAR(levelThroughEngine({quietPreamp}, 1000), -12.0, 0.05);
    EXPECT_NEAR(levelThroughEngine({direct}, 4000), 0.0, 0.05) << "direct mode bypasses the equaliser";
    EXPECT_NEAR(levelThroughEngine({direct, onWithoutGains}, 4000), 12.0, 0.05)
        << "bands set while bypassed apply once it is on";
}

TEST(AudioEngine, SeeksLandOnTheExactFrameAndClampToTheTrack) {
    const auto& audio = fixture(20);
    OfflineEngine harness;
    harness.engine.load("s", sourceOf(audio), audioFileType::flac, 0, 0, true);
    harness.renderFrames(4410);
    struct Case {
        double target;
        double expected;
    };
    // A target of 1000 s in a track of 20 s lands 0.05 s before the end, which leaves exactly the
    // 2205 frames rendered below. 12.3456 s is frame 544440.96: the sound starts at frame 544440,
    // while the position must match the target more closely than one frame.
    for (const Case& c :
         {Case{1000, 19.95}, Case{-3, 0}, Case{7.25, 7.25}, Case{12.3456, 12.3456}, Case{0.5, 0.5}}) {
        harness.engine.seek(c.target);
        harness.settle();
        EXPECT_NEAR(harness.engine.status().position, c.expected, 1e-6) << c.target;
        // The output still holds sound from before the seek. It is cleared after settling, so that
        // left starts at the target.
        harness.clearOutput();
        harness.renderFrames(2205);
        const auto frame = static_cast<std::int64_t>(c.expected * rate);
        EXPECT_EQ(harness.left, reference(audio, 0, frame, 2205)) << c.target;
    }
}

TEST(AudioEngine, ManySeeksBeforeAnyRenderStillPlayTheLastTarget) {
    const auto& audio = fixture(20);
    OfflineEngine harness;
    harness.engine.load("paused", sourceOf(audio), audioFileType::flac, 0, 0, false);
    // Every seek leaves its buffers in the player until a render flushes them.
    // At least three buffers each time (isFed), so the player's slots run out.
    for (int i = 1; i <= 24; ++i) {
        harness.engine.seek(i * 0.5);
        harness.settle();
    }
    harness.engine.play();
    // The first quantum flushes the old buffers; when they had filled the player, nothing new was
    // queued yet and it is silent. Either way the player's time says where the track went on.
    harness.renderFrames(64);
    // Turns the position back into frames after the last target, 24 * 0.5 = 12 s. The result is
    // used as an offset into the reference, so any value but 0 or 64 stops the test here.
    const auto played = std::llround((harness.engine.status().position - 12) * rate);
    ASSERT_TRUE(played == 0 || played == 64) << played;
    harness.clearOutput();
    harness.renderFrames(44100);
    EXPECT_EQ(harness.left, reference(audio, 0, 12 * 44100 + played, 44100));
}

TEST(AudioEngine, SeeksInALossyTrackHaveNoLag) {
    const auto& audio = fixture(6, FixtureFormat::mp3);
    AudioDecoder decoder(sourceOf(audio), audioFileType::mp3);
    // Large enough for the whole track in a single read, with 4096 frames to spare. The engine's
    // output is compared with this continuous decode and not with the source, which a lossy file
    // does not reproduce.
    PCMBuffer whole(decoder.processingFormat(), decoder.info().lengthFrames + 4096);
    decoder.read(whole);
    OfflineEngine harness;
    harness.engine.load("lossy", sourceOf(audio), audioFileType::mp3, 0, 0, true);
    for (const double target : {1.0, 3.3, 4.75}) {
        harness.engine.seek(target);
        harness.settle();
        harness.clearOutput();
        harness.renderFrames(4410);
        const auto frame = static_cast<std::int64_t>(target * rate);
        double best = -1;
        // 99 lies outside the range searched, so the test fails if no lag gives a score above the
        // starting value, instead of reporting 0.
        int bestLag = 99;
        for (int lag = -32; lag <= 32; ++lag) {
            double dot = 0;
            // The first 100 samples are left out, and the targets lie far enough inside the track
            // that frame + i + lag stays within the buffer.
            for (std::size_t i = 100; i < 4000; ++i) {
                dot += double{harness.left[i]} * whole.channel(0)[frame + static_cast<std::int64_t>(i) + lag];
            }
            if (dot > best) {
                best = dot;
                bestLag = lag;
            }
        }
        EXPECT_EQ(bestLag, 0) << target;
    }
}

TEST(AudioEngine, ASecondLoadDuringTheFirstOpenSilencesTheFirst) {
    const auto& audio = fixture(2);
    OfflineEngine harness;
    auto held = std::make_shared<test::HeldSource>(sourceOf(audio));
    harness.engine.load("first", held, audioFileType::flac, 0, 0, true);
    // Makes sure that the first open is already blocked in its read before the second load
    // arrives; otherwise the engine might drop the first load before it had begun.
    ASSERT_TRUE(held->waitUntilHeld());
    harness.engine.load("second", sourceOf(audio), audioFileType::flac, 0, 0, true);
    EXPECT_TRUE(held->wasCancelled()) << "the reset cancels the first source";
    const auto events = harness.takeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(isReady(events[0], "second"));
    // The one reference left is the test's own, so neither the engine nor a background task still
    // holds the cancelled source.
    EXPECT_EQ(held.use_count(), 1) << "no decoder of the first load is left";
}

// A status poll, a seek or a configuration change must not wait for a decode blocked on its bytes
// (this test would hang on such a wait), and neither may lose the load: it opens on the new graph
// at the position last sought.
TEST(AudioEngine, AnOpenBlockedOnItsBytesSurvivesSeeksAndAConfigurationChange) {
    const auto& audio = fixture(8);
    for (const bool reconnect : {false, true}) {
        SCOPED_TRACE(reconnect ? "reconnected while opening" : "sought while opening");
        OfflineEngine harness;
        auto held = std::make_shared<test::HeldSource>(sourceOf(audio));
        harness.engine.load("opening", held, audioFileType::flac, 0, 1.5, true);
        ASSERT_TRUE(held->waitUntilHeld());
        EXPECT_TRUE(harness.engine.status().isBuffering);
        // Before the track is open the engine reports the position asked for, here the start time
        // and after the seek its target.
        EXPECT_EQ(harness.engine.status().position, 1.5);
        harness.engine.seek(5.25);
        EXPECT_EQ(harness.engine.status().position, 5.25);
        if (reconnect) {
            harness.engine.handleConfigurationChange();
            // Being held a second time proves that the open was started anew for the new graph,
            // and that the release below acts on this second attempt.
            ASSERT_TRUE(held->waitUntilHeld()) << "the open starts again";
        }
        held->release();

        const auto events = harness.takeEvents();
        ASSERT_FALSE(events.empty()) << "the load was lost";
        // Looks at the last event because the configuration change may put its own event before
        // the ready one.
        EXPECT_TRUE(isReady(events.back(), "opening"));
        EXPECT_NEAR(harness.engine.status().position, 5.25, 1e-9);
        harness.renderFrames(4410);
        EXPECT_EQ(harness.left, reference(audio, 0, static_cast<std::int64_t>(5.25 * rate), 4410));
        EXPECT_TRUE(harness.engine.status().isPlaying);
    }
}

TEST(AudioEngine, FailuresOfTheCurrentTrackAreReportedAndThoseOfThePreparedOneAreNot) {
    const auto& audio = fixture(2);
    OfflineEngine harness;
    auto garbage = std::make_shared<test::MemorySource>(std::vector<std::uint8_t>(5000, 0x42));
    harness.engine.load("bad", garbage, audioFileType::flac, 0, 0, true);
    auto events = harness.takeEvents();
    ASSERT_EQ(events.size(), 1u);
    // The text is the one shown to the user, in French, and belongs to the expected event, so
    // changing it in the engine breaks this test. The final field is false here, and true for the
    // stalled sources in later tests.
    EXPECT_EQ(events[0], EngineEvent(engineEvent::Failed{
                             "bad", "Ce format audio n’est pas pris en charge sur cet ordinateur.", false}));
    EXPECT_TRUE(harness.engine.status().isBuffering) << "the failed deck stays loading while wanted";

    harness.engine.load("good", sourceOf(audio), audioFileType::flac, 0, 0, true);
    // The same unreadable source is now only the next track. Its failure must leave the current
    // one alone: the single event is that "good" is ready, and nothing stays prepared.
    harness.engine.prepareNext("next", garbage, audioFileType::flac, 0);
    events = harness.takeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(isReady(events[0], "good"));
    EXPECT_FALSE(harness.engine.status().hasNextPrepared);
    EXPECT_EQ(harness.engine.preparedToken(), std::nullopt);

    // The token that failed can be used again with a good source.
    harness.engine.prepareNext("next", sourceOf(audio), audioFileType::flac, 0);
    harness.settle();
    EXPECT_TRUE(harness.engine.status().hasNextPrepared);
    EXPECT_EQ(harness.engine.preparedToken(), "next");
    harness.engine.cancelNext();
    // Checked without settling, so cancelling has to show in the status at once.
    EXPECT_FALSE(harness.engine.status().hasNextPrepared);
}

TEST(AudioEngine, ADecodeErrorMidTrackFailsWithTheSourceText) {
    const auto& audio = fixture(3);
    OfflineEngine harness;
    auto probe = std::make_shared<test::ProbeSource>(sourceOf(audio));
    // Failing from the middle lets the track open and begin, so the ready event comes first and
    // the failure is the second event.
    probe->failFrom(std::filesystem::file_size(audio.path) / 2,
                    std::make_exception_ptr(SourceError::stalled()));
    harness.engine.load("stalling", probe, audioFileType::flac, 0, 0, true);
    harness.renderFrames(3 * 44100);
    const auto events = harness.takeEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1], EngineEvent(engineEvent::Failed{"stalling", "Le serveur ne répond plus.", true}));
}

TEST(AudioEngine, ASeekThatCannotReachItsTargetFailsTheTrackInsteadOfPlayingOnFromTheOldPlace) {
    // A stream: the seek locates its target through the FLAC index, which reads there.
    const auto& audio = fixture(10);
    OfflineEngine harness;
    auto probe = std::make_shared<test::ProbeSource>(std::make_shared<RemoteLikeSource>(sourceOf(audio)));
    harness.engine.load("stalling", probe, audioFileType::flac, 0, 0, true);
    harness.renderFrames(step);
    // Takes the ready event out of the queue, so that the only one left to find later is the
    // failure caused by the seek.
    ASSERT_EQ(harness.takeEvents().size(), 1u);

    // Armed only after the track has started. 8 s of 10 lies beyond the middle of the file, so the
    // seek has to read in the part that fails.
    probe->failFrom(std::filesystem::file_size(audio.path) / 2,
                    std::make_exception_ptr(SourceError::stalled()));
    harness.engine.seek(8);
    harness.settle();
    const auto events = harness.takeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], EngineEvent(engineEvent::Failed{"stalling", "Le serveur ne répond plus.", true}));
    harness.clearOutput();
    harness.renderFrames(step);
    EXPECT_TRUE(std::ranges::all_of(harness.left, [](float sample) { return sample == 0.0F; }))
        << "nothing of the former position is heard";
}

TEST(AudioEngine, AConfigurationChangeDropsThePreparedTrackAndResumesOnTheSameFrame) {
    const auto& audio = fixture(4);
    for (const bool playing : {true, false}) {
        OfflineEngine harness;
        harness.engine.load("now", sourceOf(audio), audioFileType::flac, 0, 0, true);
        harness.engine.prepareNext("next", sourceOf(audio), audioFileType::flac, 0);
        // The extra 1234 frames put the interruption at frame 45334, not on a round position, so
        // resuming at a rounded place would show.
        harness.renderFrames(44100 + 1234);
        if (!playing) {
            harness.engine.pause();
        }
        // Discards the ready event. The one expected below is then the change of output alone: the
        // restart must not report the track as ready again.
        harness.takeEvents();
        harness.engine.handleConfigurationChange();
        harness.settle();
        EXPECT_EQ(harness.takeEvents(), std::vector<EngineEvent>{engineEvent::OutputChanged{}});
        EngineStatus status = harness.engine.status();
        EXPECT_FALSE(status.hasNextPrepared);
        EXPECT_EQ(status.isPlaying, playing);
        EXPECT_NEAR(status.position, (44100 + 1234) / rate, 1e-9);
        harness.renderFrames(44100);
        if (playing) {
            // The output is not cleared, so this covers the sound from before and after the change
            // as one piece of 89434 frames, in which a lost or repeated frame would show.
            EXPECT_EQ(harness.left, reference(audio, 0, 0, 2 * 44100 + 1234));
        } else {
            // While paused, only the frames rendered after the change are checked: the restart
            // must not begin to play by itself.
            EXPECT_EQ(std::vector<float>(harness.left.begin() + 45334, harness.left.end()),
                      std::vector<float>(44100, 0.0F));
        }
    }
}

TEST(AudioEngine, AFarSeekInAPartlyReceivedFlacStreamReadsFromNearTheTargetAndSurvivesAReconnect) {
    const auto& audio = fixture(150);
    OfflineEngine harness;
    auto remote = std::make_shared<RemoteLikeSource>(sourceOf(audio));
    harness.engine.load("stream", remote, audioFileType::flac, 0, 0, true);
    harness.renderFrames(4410);

    // Marked after the track has begun, so the reads made for opening it do not count and the
    // offset below belongs to the seek.
    remote->mark();
    harness.engine.seek(120);
    harness.settle();
    const std::int64_t lowest = remote->lowestReadSinceMark();
    EXPECT_LT(lowest, 8192) << "a slice decoder was opened: it reads the stream header again";
    harness.clearOutput();
    harness.renderFrames(44100);
    EXPECT_EQ(harness.left, reference(audio, 0, 120 * 44100, 44100));

    // The restart after a reconnect positions through the slice, by track frames.
    harness.engine.handleConfigurationChange();
    harness.settle();
    EXPECT_NEAR(harness.engine.status().position, 121.0, 1e-9);
    harness.clearOutput();
    harness.renderFrames(44100);
    EXPECT_EQ(harness.left, reference(audio, 0, 121 * 44100, 44100));

    // A target within the first five seconds is a plain decoder seek.
    harness.engine.seek(3);
    harness.settle();
    harness.clearOutput();
    harness.renderFrames(4410);
    EXPECT_EQ(harness.left, reference(audio, 0, 3 * 44100, 4410));
}

// A track streamed from the server double through a real progressive source, whose first answer
// stops after `firstAnswerBytes`, as a server slower than the listener.
struct StreamedTrack {
    // The order matters: the route needs the running server, which is why it sits in an optional
    // and is filled in here. Only the first answer stops early; later requests are served in full.
    // The ETag given to the source is the same as the route's.
    explicit StreamedTrack(const test::AudioFixture& audio, std::size_t firstAnswerBytes) {
        const auto bytes = test::readFileBytes(audio.path);
        route.emplace(server, "/api/v1/stream/", "t1", std::string(bytes.begin(), bytes.end()), "\"v1\"");
        route->once({.stallAfter = firstAnswerBytes});
        ProgressiveHTTPSource::Settings settings;
        settings.length = static_cast<std::int64_t>(bytes.size());
        settings.files = {folder / "t1.audio", folder / "t1.ranges", folder / "t1.done"};
        settings.etag = "\"v1\"";
        settings.clock = &clock;
        settings.makeRequest = [url = server.baseURL() + "api/v1/stream/t1"] {
            HttpRequest request;
            request.url = url;
            return request;
        };
        source = ProgressiveHTTPSource::make(std::move(settings));
    }
    // The engine must have let go of the source by now, or the wait would not end well. Tests
    // therefore declare the harness after the track, so that it is destroyed first.
    ~StreamedTrack() {
        // The fetch thread may hold the source a moment longer: it ends before the clock and the
        // server it uses go.
        source->cancel();
        // The weak pointer lets the test see when the last owner is gone without being an owner
        // itself.
        const std::weak_ptr<ProgressiveHTTPSource> fetched = source;
        source.reset();
        EXPECT_TRUE(test::eventually([&] { return fetched.expired(); }));
    }

    // Loads the track into the harness's engine and plays a tenth of a second of it.
    void startIn(OfflineEngine& harness) const {
        harness.engine.load("stream", source, audioFileType::flac, 0, 0, true);
        harness.renderFrames(4410);
    }

    // Where each range request started.
    std::vector<std::int64_t> requestStarts() const {
        std::vector<std::int64_t> starts;
        for (const auto& request : server.requestsTo("/api/v1/stream/t1")) {
            const std::string range = request.header("Range").value_or("bytes=-1-");
            // The number between "bytes=" and the dash after it: "bytes=4096-8191" has its dash at
            // index 10, so four characters from index 6 give 4096.
            starts.push_back(std::stoll(range.substr(6, range.find('-') - 6)));
        }
        return starts;
    }

    test::ServerDouble server;
    std::optional<test::StreamRoute> route;
    test::TempDir folder;
    // Still, so that no read is judged stalled by the wall clock: a loaded machine may answer slowly.
    FakeClock clock;
    std::shared_ptr<ProgressiveHTTPSource> source;
};

// Until every deck is fed, however long the network takes, or a track fails; the events met.
std::vector<EngineEvent> settleFully(OfflineEngine& harness) {
    // Polls instead of settling, because the bytes come from a real connection. Events are taken
    // out only while the engine is not fed, so one that arrives with the last step stays in the
    // subscription; callers check takeEvents() afterwards as well.
    std::vector<EngineEvent> events;
    while (!harness.engine.isFed()) {
        while (auto event = harness.subscription.tryNext()) {
            events.push_back(*event);
            if (std::holds_alternative<engineEvent::Failed>(*event)) {
                return events;
            }
        }
    }
    return events;
}

void expectNoFailure(const std::vector<EngineEvent>& events) {
    for (const EngineEvent& event : events) {
        // The message is evaluated only if the expectation fails, and then the event does hold a
        // Failed, so std::get does not throw.
        EXPECT_FALSE(std::holds_alternative<engineEvent::Failed>(event))
            << std::get<engineEvent::Failed>(event).error;
    }
}

// A far seek into a partly received FLAC stream reads from near the target through range answers:
// the slice decoder plays the exact samples, and the bytes are asked for from there on.
TEST(AudioEngine, AFarSeekInAStreamedFlacFetchesFromNearTheTarget) {
    const auto& audio = fixture(150);
    StreamedTrack track(audio, 1'000'000);
    OfflineEngine harness;
    track.startIn(harness);
    // The test makes sense only if the target has not arrived yet; otherwise the seek would need
    // no new request.
    ASSERT_LT(track.source->bufferedFraction(), 0.5);

    harness.engine.seek(120);
    expectNoFailure(settleFully(harness));
    harness.clearOutput();
    harness.renderFrames(44100);
    EXPECT_EQ(harness.left, reference(audio, 0, 120 * 44100, 44100));
    const auto starts = track.requestStarts();
    ASSERT_GE(starts.size(), 2U); // then the gap left before the target is filled
    EXPECT_EQ(starts[0], 0);
    // 120 s of 150 is four fifths of the track, so a request near the target starts well past the
    // middle of the file. One that just continued the first answer would start at about 1,000,000
    // bytes.
    EXPECT_GT(starts[1], track.source->length() / 2) << "the second request starts near the target";
    expectNoFailure(harness.takeEvents());
}

// Every seek interrupts reads that wait for bytes, and the interrupts, the seek tasks and the fetch
// interleave as they may. However they do, the track never fails and plays on from the last target.
TEST(AudioEngine, ASeekStormOnAStreamedTrackNeverKillsIt) {
    const auto& audio = fixture(150);
    StreamedTrack track(audio, 500'000);
    OfflineEngine harness;
    track.startIn(harness);
    // A fixed seed repeats the same targets from run to run; what varies is how the threads
    // interleave. The targets stop 5 s before the end, so that a seek does not run into the end of
    // the track.
    std::mt19937 random(18);
    std::uniform_real_distribution<double> targets(0, 145);
    for (int seek = 0; seek < 100; ++seek) {
        harness.engine.seek(targets(random));
        (void)harness.engine.isFed(); // lets the seek task and the reads run, without waiting for bytes
        // Renders without waiting for the decks to be fed, so seeks also arrive while the engine
        // is short of data.
        harness.renderUnsettled(4410);
    }
    harness.engine.seek(77.5);
    const auto events = settleFully(harness);
    expectNoFailure(events);
    ASSERT_TRUE(events.empty() || !std::holds_alternative<engineEvent::Failed>(events.back()));
    harness.clearOutput();
    harness.renderFrames(44100);
    EXPECT_EQ(harness.left, reference(audio, 0, static_cast<std::int64_t>(77.5 * rate), 44100));
    expectNoFailure(harness.takeEvents());
}

TEST(AudioEngine, AResampledMonoTrackKeepsItsPositionInTrackFrames) {
    const auto& audio = test::sharedAudioFixture({FixtureFormat::flac16, 48000, 1, 48000 * 3});
    OfflineEngine harness;
    harness.engine.load("mono48", sourceOf(audio), audioFileType::flac, 0, 0, true);
    harness.renderFrames(2 * 44100);
    const EngineStatus status = harness.engine.status();
    // 88200 output frames are 96000 frames of this track. Dividing output frames by the track's
    // rate would give 1.8375 s, well outside the tolerance.
    EXPECT_NEAR(status.position, 2.0, 0.01);
    EXPECT_EQ(status.info->sampleRate, 48000);
    EXPECT_EQ(harness.left, harness.right) << "mono goes to both channels";
    double power = 0;
    // The resampled signal has no exact reference, so this only checks that the second half of the
    // output is not silent.
    for (std::size_t i = 44100; i < 88200; ++i) {
        power += double{harness.left[i]} * harness.left[i];
    }
    EXPECT_GT(power, 1.0) << "sound came out";
}

// One-bit audio decodes at 352.8 kHz; the engine plays it at the output rate, keeps its position in
// the track's frames and lands a seek on the tone's phase at the target.
TEST(AudioEngine, AOneBitTrackPlaysAtTheOutputRateAndSeeks) {
    constexpr int decodedRate = 352800;
    const auto& audio = test::sharedAudioFixture(
        {FixtureFormat::dsf, decodedRate, 2, decodedRate * 3, test::FixtureSignal::sine});
    OfflineEngine harness;
    harness.engine.load("dsd", sourceOf(audio), audioFileType::dsf, 0, 0, true);
    harness.renderFrames(step);
    ASSERT_TRUE(harness.engine.status().info);
    EXPECT_EQ(harness.engine.status().info->sampleRate, decodedRate);
    for (const double target : {2.25, 0.5}) {
        harness.engine.seek(target);
        harness.settle();
        EXPECT_NEAR(harness.engine.status().position, target, 1e-6) << target;
        harness.clearOutput();
        harness.renderFrames(2 * step);
        EXPECT_NEAR(harness.engine.status().position, target + 0.2, 1e-3) << target;
        // Past the resampler's start after the seek.
        const std::size_t from = 441;
        // The time passed is the position in the track and not in the output, so the fit measures
        // the phase against the original tone. A seek that landed a frame off would be late by
        // about 23 µs, over the limit of 20 µs.
        const auto fit = test::fitSine(std::span(harness.left).subspan(from, step), rate, 441,
                                       target + double(from) / rate);
        EXPECT_NEAR(fit.amplitude, 0.5, 0.01) << target;
        EXPECT_NEAR(fit.lateSeconds, 0, 20e-6) << target;
        EXPECT_LT(fit.residual, 0.005) << target;
    }
}

TEST(AudioEngine, EveryEventReachesEverySubscriberAndEachKeepsTheNewest64) {
    const auto& audio = fixture(1);
    OfflineEngine harness;
    // A second, independent subscription: taking the event from this one must not remove it from
    // the harness's own.
    auto second = std::make_unique<ChangeStream<EngineEvent>::Subscription>(harness.engine.events());
    harness.engine.load("t", sourceOf(audio), audioFileType::flac, 0, 0, false);
    harness.settle();
    EXPECT_TRUE(isReady(*second->tryNext(), "t"));
    second.reset();
    // The ready event is still waiting in the harness's subscription. With these 64 it makes 65,
    // one more than a subscription keeps.
    for (int i = 0; i < 64; ++i) {
        harness.engine.handleConfigurationChange();
    }
    const auto events = harness.takeEvents();
    ASSERT_EQ(events.size(), 64u) << "the ready event was the oldest and was dropped";
    EXPECT_EQ(events.front(), EngineEvent(engineEvent::OutputChanged{}));
}

TEST(AudioEngine, TheEndOfTheLastTrackFinishesAtItsDuration) {
    const auto& audio = fixture(1);
    OfflineEngine harness;
    harness.engine.load("last", sourceOf(audio), audioFileType::flac, 0, 0, true);
    // Half a second beyond the end of the track, so that the silence after it is rendered too.
    harness.renderFrames(44100 + 22050);
    EXPECT_EQ(std::vector<float>(harness.left.begin(), harness.left.begin() + 44100),
              reference(audio, 0, 0, 44100));
    EXPECT_EQ(std::vector<float>(harness.left.begin() + 44100, harness.left.end()),
              std::vector<float>(22050, 0.0F));
    const auto events = harness.takeEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1], EngineEvent(engineEvent::Finished{"last"}));
    const EngineStatus status = harness.engine.status();
    EXPECT_FALSE(status.isPlaying);
    // The position stops at the track's duration and does not count the silent frames rendered
    // after it.
    EXPECT_EQ(status.position, 1.0);
}

TEST(AudioEngine, RendersOnlyOffline) {
    OfflineEngine harness;
    // Nothing is loaded, and yet the block must have the full length asked for and two channels.
    const auto block = harness.engine.render(10000);
    ASSERT_TRUE(block);
    EXPECT_EQ(block->frameLength(), 10000);
    EXPECT_EQ(block->channels(), 2);
}

} // namespace
} // namespace lyrelle
