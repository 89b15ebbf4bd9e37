#include "Audio/AudioDecoder.hpp"
#include "Audio/AudioEngine.hpp"
#include "Audio/LocalFileSource.hpp"
#include "Audio/SourceError.hpp"
#include "Support/AudioFixtures.hpp"
#include "Support/MemoryWave.hpp"
#include "Support/OfflineEngine.hpp"
#include "Support/TestByteSources.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>
#include <tuple>

namespace lyrelle {
namespace {

using namespace std::chrono_literals;

constexpr double harnessRate = 44100;
constexpr std::uint32_t tickFrames = 2205; // 0.05 s, one progress tick

const test::AudioFixture& flacFixture(double seconds, int sampleRate = static_cast<int>(harnessRate)) {
    return test::sharedAudioFixture(
        {test::FixtureFormat::flac16, sampleRate, 2, static_cast<std::int64_t>(seconds * sampleRate)});
}

std::shared_ptr<ByteSource> fileSourceOf(const test::AudioFixture& audio) {
    return std::make_shared<LocalFileSource>(audio.path);
}

// A WAV in memory holding a constant level on each channel.
std::shared_ptr<ByteSource> constantWave(double left, double right, double seconds) {
    return test::memoryWave(static_cast<std::uint32_t>(harnessRate),
                            static_cast<std::uint32_t>(seconds * harnessRate), [&](std::uint32_t) {
                                return test::StereoLevels{left, right};
                            });
}

// An offline engine rendered one progress tick at a time, as the timer would run.
class TransitionHarness : public test::OfflineEngine {
public:
    explicit TransitionHarness(EngineSettings settings = {}, double outputRate = harnessRate)
        : OfflineEngine(outputRate), blockFrames(static_cast<std::uint32_t>(std::lround(outputRate * 0.05))) {
        engine.apply(settings);
    }

    const std::uint32_t blockFrames;

    // Renders one tick's worth, then lets the clock and the timer move on.
    void renderTick() {
        settle();
        (void)engine.status(); // as the controller polls
        renderFrames(blockFrames, blockFrames);
        clock.advance(50ms);
        engine.runProgressTick();
    }
    void renderSeconds(double seconds) {
        for (int tick = 0; tick < std::lround(seconds / 0.05); ++tick) {
            renderTick();
        }
    }
    static int advancedCount(const std::vector<EngineEvent>& events, const std::string& to) {
        return static_cast<int>(std::ranges::count(events, EngineEvent(engineEvent::Advanced{to})));
    }
};

// A then B as the decoder gives them, then silence.
std::vector<float> concatenated(const test::AudioFixture& first, const test::AudioFixture& second,
                                int channel, std::size_t length) {
    std::vector<float> values = first.samples[channel];
    values.insert(values.end(), second.samples[channel].begin(), second.samples[channel].end());
    values.resize(length, 0.0F);
    return values;
}

struct GaplessCase {
    const char* name;
    EngineSettings settings;
    double prepareAfter; // seconds of A rendered before B is prepared
};

void PrintTo(const GaplessCase& row, std::ostream* out) {
    *out << row.name;
}

class GaplessHandOver : public testing::TestWithParam<GaplessCase> {};

TEST_P(GaplessHandOver, PlaysTheNextTrackOnTheFrameAfterTheLastWithoutGapOrOverlap) {
    const auto& first = flacFixture(1);
    const auto& second = flacFixture(2);
    TransitionHarness harness(GetParam().settings);
    harness.engine.load("a", fileSourceOf(first), audioFileType::flac, 0, 0, true);
    harness.renderSeconds(GetParam().prepareAfter);
    harness.engine.prepareNext("b", fileSourceOf(second), audioFileType::flac, 0);
    harness.renderSeconds(3.5 - GetParam().prepareAfter);

    const std::size_t length = harness.left.size();
    EXPECT_EQ(harness.left, concatenated(first, second, 0, length));
    EXPECT_EQ(harness.right, concatenated(first, second, 1, length));
    const auto events = harness.takeEvents();
    EXPECT_EQ(harness.advancedCount(events, "b"), 1);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), EngineEvent(engineEvent::Finished{"b"}));
    const EngineStatus status = harness.engine.status();
    EXPECT_EQ(status.token, "b");
    EXPECT_FALSE(status.isPlaying);
}

EngineSettings withCrossfade(double seconds, bool direct) {
    EngineSettings settings;
    settings.crossfade = seconds;
    settings.directMode = direct;
    return settings;
}

INSTANTIATE_TEST_SUITE_P(
    AudioEngine, GaplessHandOver,
    testing::Values(GaplessCase{"preparedEarly", {}, 0}, GaplessCase{"preparedAfterTheLastDecode", {}, 0.5},
                    GaplessCase{"directModeIgnoresTheCrossfade", withCrossfade(5, true), 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AudioEngine, APauseBeforeTheEndKeepsTheNextTrackChainedToIt) {
    const auto& first = flacFixture(1);
    const auto& second = flacFixture(2);
    TransitionHarness harness;
    harness.engine.load("a", fileSourceOf(first), audioFileType::flac, 0, 0, true);
    harness.engine.prepareNext("b", fileSourceOf(second), audioFileType::flac, 0);
    harness.renderSeconds(0.5); // A is decoded to its end: B is armed
    harness.engine.pause();
    harness.renderTick();
    harness.engine.play();
    harness.renderSeconds(3);

    auto expected = concatenated(first, second, 0, harness.left.size() - harness.blockFrames);
    expected.insert(expected.begin() + 22050, harness.blockFrames, 0.0F);
    EXPECT_EQ(harness.left, expected);
    EXPECT_EQ(harness.advancedCount(harness.takeEvents(), "b"), 1);
}

TEST(AudioEngine, AHandOverAcrossRatesKeepsTheWholeResampledTrackBeforeTheNext) {
    const auto& first = flacFixture(1);
    const auto& second = flacFixture(1, 48000);
    TransitionHarness harness({}, 48000);
    harness.engine.load("a", fileSourceOf(first), audioFileType::flac, 0, 0, true);
    harness.engine.prepareNext("b", fileSourceOf(second), audioFileType::flac, 0);
    harness.renderSeconds(2.5);

    // B plays unconverted; it must begin where the resampled A (with its filter's tail) ends.
    const auto& expected = second.samples[0];
    const auto begins = std::ranges::search(harness.left, expected);
    ASSERT_FALSE(begins.empty()) << "B is not played whole";
    const auto offset = std::distance(harness.left.begin(), begins.begin());
    EXPECT_NEAR(static_cast<double>(offset), 48000.0, 2.0);
    int zeroRun = 0;
    for (auto i = offset - 200; i < offset; ++i) {
        zeroRun = harness.left[static_cast<std::size_t>(i)] == 0.0F ? zeroRun + 1 : 0;
        ASSERT_LE(zeroRun, 1) << "a gap before frame " << i;
    }
    EXPECT_EQ(harness.advancedCount(harness.takeEvents(), "b"), 1);
}

TEST(AudioEngine, ATrackTooShortToFadeHandsOverAtItsEndWithinOneQuantum) {
    const auto& first = flacFixture(1);
    const auto& second = flacFixture(2);
    TransitionHarness harness(withCrossfade(1, false));
    harness.engine.load("a", fileSourceOf(first), audioFileType::flac, 0, 0, true);
    harness.engine.prepareNext("b", fileSourceOf(second), audioFileType::flac, 0);
    harness.renderSeconds(3.5);

    const auto firstLength = static_cast<std::size_t>(first.frames());
    ASSERT_GE(harness.left.size(), firstLength);
    EXPECT_EQ(std::vector<float>(harness.left.begin(), harness.left.begin() + first.frames()),
              first.samples[0]);
    // No fade: B starts whole after a short gap at the end-of-data completion.
    std::size_t gap = 0;
    while (firstLength + gap < harness.left.size() && harness.left[firstLength + gap] == 0.0F &&
           harness.right[firstLength + gap] == 0.0F) {
        ++gap;
    }
    EXPECT_LE(gap, tickFrames);
    ASSERT_GE(harness.left.size(), firstLength + gap + second.samples[0].size());
    EXPECT_EQ(std::vector<float>(harness.left.begin() + static_cast<std::ptrdiff_t>(firstLength + gap),
                                 harness.left.begin() + static_cast<std::ptrdiff_t>(
                                                            firstLength + gap + second.samples[0].size())),
              second.samples[0]);
    EXPECT_EQ(harness.advancedCount(harness.takeEvents(), "b"), 1);
}

TEST(AudioEngine, ACrossfadeFollowsTheEqualPowerCurveAndAdvancesOnce) {
    TransitionHarness harness(withCrossfade(5, false));
    harness.engine.load("a", constantWave(0.5, 0, 12), audioFileType::wave, 0, 0, true);
    harness.engine.prepareNext("b", constantWave(0, 0.5, 8), audioFileType::wave, 0);

    // Before the fade only A sounds.
    std::size_t ticks = 0;
    while (harness.right.empty() || harness.right.back() == 0.0F) {
        harness.renderTick();
        ++ticks;
        ASSERT_LT(ticks, 240u) << "no fade started";
    }
    // The first tick with at most 5 s left started B at volume 0, lasting exactly what was left; the
    // next tick raised it, and the one after that has just run.
    const double startedAt = static_cast<double>(ticks - 2) * 0.05;
    EXPECT_NEAR(startedAt, 7.0, 1e-9);
    const double fadeSeconds = 12.0 - startedAt;

    // Each block ends at the gains its opening tick set; the volume ramps within the block's first frames.
    std::size_t blockEnd = harness.left.size();
    for (int tick = 2;; ++tick) {
        const double fraction = std::min(tick * 0.05 / fadeSeconds, 1.0);
        const double angle = fraction * std::numbers::pi / 2;
        const std::size_t blockStart = blockEnd;
        harness.renderTick();
        blockEnd = harness.left.size();
        if (fraction >= 1.0) {
            break;
        }
        const float leftEnd = harness.left[blockEnd - 1];
        const float rightEnd = harness.right[blockEnd - 1];
        EXPECT_NEAR(leftEnd, 0.5 * std::cos(angle), 1e-4) << "tick " << tick;
        EXPECT_NEAR(rightEnd, 0.5 * std::sin(angle), 1e-4) << "tick " << tick;
        EXPECT_NEAR(leftEnd * leftEnd + rightEnd * rightEnd, 0.25, 1e-4) << "tick " << tick;
        for (std::size_t i = blockStart + 1; i < blockEnd; ++i) {
            ASSERT_LE(harness.left[i], harness.left[i - 1]) << "tick " << tick;
            ASSERT_GE(harness.right[i], harness.right[i - 1]) << "tick " << tick;
        }
        if (tick * 2 == static_cast<int>(std::lround(fadeSeconds / 0.05))) {
            EXPECT_NEAR(leftEnd / 0.5, std::numbers::sqrt2 / 2, 1e-4);
            EXPECT_NEAR(rightEnd / 0.5, std::numbers::sqrt2 / 2, 1e-4);
        }
    }
    EXPECT_EQ(harness.advancedCount(harness.takeEvents(), "b"), 1);
    EXPECT_EQ(harness.engine.status().token, "b");

    harness.left.clear();
    harness.right.clear();
    harness.renderSeconds(0.5);
    EXPECT_EQ(harness.left, std::vector<float>(harness.left.size(), 0.0F));
    EXPECT_EQ(harness.right, std::vector<float>(harness.right.size(), 0.5F));
    EXPECT_EQ(harness.advancedCount(harness.takeEvents(), "b"), 0);
}

TEST(AudioEngine, AFadeGoesOnWhilePausedAndTheResumePlaysTheNextTrack) {
    TransitionHarness harness(withCrossfade(5, false));
    harness.engine.load("a", constantWave(0.5, 0, 12), audioFileType::wave, 0, 0, true);
    harness.engine.prepareNext("b", constantWave(0, 0.5, 8), audioFileType::wave, 0);
    harness.renderSeconds(8); // a second into the fade
    ASSERT_GT(harness.right.back(), 0.0F);
    harness.engine.pause();
    harness.renderTick();
    harness.clock.advance(10s);
    harness.engine.runProgressTick();
    harness.engine.play();
    harness.left.clear();
    harness.right.clear();
    harness.renderSeconds(0.5);

    EXPECT_EQ(harness.advancedCount(harness.takeEvents(), "b"), 1);
    const EngineStatus status = harness.engine.status();
    EXPECT_EQ(status.token, "b");
    EXPECT_TRUE(status.isPlaying);
    EXPECT_EQ(harness.left, std::vector<float>(harness.left.size(), 0.0F));
    EXPECT_EQ(harness.right.back(), 0.5F);
}

// The events that end a track: each `finished` and `advanced`, in order.
std::vector<EngineEvent> endings(const std::vector<EngineEvent>& events) {
    std::vector<EngineEvent> kept;
    std::ranges::copy_if(events, std::back_inserter(kept), [](const EngineEvent& event) {
        return std::holds_alternative<engineEvent::Finished>(event) ||
               std::holds_alternative<engineEvent::Advanced>(event);
    });
    return kept;
}

enum class Follower { nothing, armedGapless, tooShortToFade };
enum class Poll { tick, status };

void PrintTo(Follower follower, std::ostream* out) {
    constexpr std::array<const char*, 3> names{"nothingPrepared", "armedGapless", "tooShortToFade"};
    *out << names[static_cast<std::size_t>(follower)];
}
void PrintTo(Poll poll, std::ostream* out) {
    *out << (poll == Poll::tick ? "tick" : "status");
}

class LostEndCompletion : public testing::TestWithParam<std::tuple<Follower, Poll>> {};

// The end-of-data completion is lost: the progress tick or the status poll finds the track played
// out and ends it once; the completion arriving later ends nothing more.
TEST_P(LostEndCompletion, ThePollEndsTheTrackOnceAndTheLateCompletionNothing) {
    const auto [follower, poll] = GetParam();
    const auto& first = flacFixture(1);
    const auto& second = flacFixture(2);
    // A crossfade longer than half of A leaves B unarmed: it starts when A is found ended.
    TransitionHarness harness(withCrossfade(follower == Follower::tooShortToFade ? 1 : 0, false));
    harness.engine.holdNextEndCompletion();
    harness.engine.load("a", fileSourceOf(first), audioFileType::flac, 0, 0, true);
    if (follower != Follower::nothing) {
        harness.engine.prepareNext("b", fileSourceOf(second), audioFileType::flac, 0);
    }
    // Past A's end without a poll.
    for (std::uint32_t rendered = 0; rendered < first.frames() + harness.blockFrames;
         rendered += harness.blockFrames) {
        harness.settle();
        ASSERT_TRUE(harness.engine.render(harness.blockFrames));
    }
    ASSERT_EQ(endings(harness.takeEvents()), std::vector<EngineEvent>{}) << "the completion was not lost";

    if (poll == Poll::tick) {
        harness.engine.runProgressTick();
    } else {
        (void)harness.engine.status();
    }
    const EngineEvent expected = follower == Follower::nothing ? EngineEvent(engineEvent::Finished{"a"})
                                                               : EngineEvent(engineEvent::Advanced{"b"});
    EXPECT_EQ(endings(harness.takeEvents()), std::vector<EngineEvent>{expected});

    harness.engine.deliverHeldEndCompletion();
    harness.renderSeconds(0.5);
    EXPECT_EQ(endings(harness.takeEvents()), std::vector<EngineEvent>{});
    const EngineStatus status = harness.engine.status();
    if (follower == Follower::nothing) {
        EXPECT_EQ(status.token, "a");
        EXPECT_FALSE(status.isPlaying);
        EXPECT_EQ(status.duration, 1.0);
        EXPECT_EQ(status.position, status.duration);
    } else {
        EXPECT_EQ(status.token, "b");
        EXPECT_TRUE(status.isPlaying);
        EXPECT_GT(status.position, 0.4);
        EXPECT_NE(harness.left.back(), 0.0F) << "B no longer sounds";
    }
}

std::string lostEndCaseName(const testing::TestParamInfo<std::tuple<Follower, Poll>>& info) {
    constexpr std::array<const char*, 3> followers{"nothingPrepared", "armedGapless", "tooShortToFade"};
    return std::string(followers[static_cast<std::size_t>(std::get<0>(info.param))]) +
           (std::get<1>(info.param) == Poll::tick ? "_tick" : "_status");
}

INSTANTIATE_TEST_SUITE_P(AudioEngine, LostEndCompletion,
                         testing::Combine(testing::Values(Follower::nothing, Follower::armedGapless,
                                                          Follower::tooShortToFade),
                                          testing::Values(Poll::tick, Poll::status)),
                         lostEndCaseName);

// The byte at which frame `seconds` × 44100 of a memory WAV starts.
std::int64_t waveOffset(double seconds) {
    return 44 + 4 * static_cast<std::int64_t>(seconds * harnessRate);
}

// Whether every sample of [from, to) seconds of `samples` equals `value`.
bool holds(const std::vector<float>& samples, double from, double to, float value) {
    const auto first = static_cast<std::size_t>(from * harnessRate);
    const auto last = std::min(static_cast<std::size_t>(to * harnessRate), samples.size());
    return first < last && std::all_of(samples.begin() + static_cast<std::ptrdiff_t>(first),
                                       samples.begin() + static_cast<std::ptrdiff_t>(last),
                                       [&](float sample) { return sample == value; });
}

// Holds no byte back: a source that remembers being cancelled.
std::shared_ptr<test::HeldSource> watched(std::shared_ptr<ByteSource> source) {
    return std::make_shared<test::HeldSource>(std::move(source), std::numeric_limits<std::int32_t>::max());
}

EngineEvent failedWith(const std::string& token) {
    return engineEvent::Failed{token, "Le serveur ne répond plus.", true};
}

enum class Transition { crossfade, gapless };
enum class Loss { sourceFails, dropped, reconnected };

std::string nameOf(Transition transition) {
    return transition == Transition::crossfade ? "crossfade" : "gapless";
}
std::string nameOf(Loss loss) {
    constexpr std::array<const char*, 3> losses{"sourceFails", "dropped", "reconnected"};
    return losses[static_cast<std::size_t>(loss)];
}
void PrintTo(Transition transition, std::ostream* out) {
    *out << nameOf(transition);
}
void PrintTo(Loss loss, std::ostream* out) {
    *out << nameOf(loss);
}

class LostIncomingTrack : public testing::TestWithParam<std::tuple<Transition, Loss>> {};

void loseByCall(TransitionHarness& harness, Loss loss) {
    if (loss == Loss::dropped) {
        harness.engine.dropNext();
    } else if (loss == Loss::reconnected) {
        harness.engine.handleConfigurationChange();
    }
}

// The incoming track is lost after its start was armed or while it fades in: its source fails, the
// caller drops it, or the output changes. The current track plays on at full volume and ends, so
// that `finished` moves the queue on; nothing hands over to an empty deck.
TEST_P(LostIncomingTrack, TheCurrentTrackPlaysOnAtFullVolumeAndEnds) {
    const auto [transition, loss] = GetParam();
    const auto stalled = std::make_exception_ptr(SourceError::stalled());
    TransitionHarness harness(withCrossfade(transition == Transition::crossfade ? 5 : 0, false));
    if (transition == Transition::crossfade) {
        harness.engine.load("a", constantWave(0.5, 0, 12), audioFileType::wave, 0, 0, true);
        auto incoming = std::make_shared<test::ProbeSource>(constantWave(0, 0.5, 8));
        if (loss == Loss::sourceFails) {
            incoming->failFrom(waveOffset(3), stalled); // read a second into the fade
        }
        harness.engine.prepareNext("b", incoming, audioFileType::wave, 0);
        harness.renderSeconds(7.5);
        ASSERT_GT(harness.right.back(), 0.0F) << "the fade runs";
        loseByCall(harness, loss);
        harness.renderSeconds(5);
        EXPECT_TRUE(holds(harness.left, 10, 12, 0.5F)) << "A is back at full volume";
        EXPECT_TRUE(holds(harness.right, 10, 12.5, 0.0F)) << "B is gone";
        EXPECT_TRUE(holds(harness.left, 12, 12.5, 0.0F)) << "A ended";
    } else {
        harness.engine.load("a", constantWave(0.5, 0, 1), audioFileType::wave, 0, 0, true);
        harness.settle(); // A is decoded to its end: B's start is armed as soon as B is open
        auto incoming = std::make_shared<test::ProbeSource>(constantWave(0, 0.5, 4));
        if (loss == Loss::sourceFails) {
            incoming->failFrom(waveOffset(1.5), stalled); // its stream is still filling
        }
        harness.engine.prepareNext("b", incoming, audioFileType::wave, 0);
        harness.settle();
        loseByCall(harness, loss);
        harness.renderSeconds(2);
        EXPECT_TRUE(holds(harness.left, 0, 1, 0.5F));
        EXPECT_TRUE(holds(harness.left, 1, 2, 0.0F));
        EXPECT_TRUE(holds(harness.right, 0, 2, 0.0F)) << "B never sounds";
    }
    EXPECT_EQ(endings(harness.takeEvents()), std::vector<EngineEvent>{engineEvent::Finished{"a"}});
    const EngineStatus status = harness.engine.status();
    EXPECT_EQ(status.token, "a");
    EXPECT_FALSE(status.isPlaying);
}

std::string lostIncomingCaseName(const testing::TestParamInfo<std::tuple<Transition, Loss>>& info) {
    return nameOf(std::get<0>(info.param)) + "_" + nameOf(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(AudioEngine, LostIncomingTrack,
                         testing::Combine(testing::Values(Transition::crossfade, Transition::gapless),
                                          testing::Values(Loss::sourceFails, Loss::dropped,
                                                          Loss::reconnected)),
                         lostIncomingCaseName);

// A stream that runs dry while it fades in pauses, and plays again as soon as its bytes arrive,
// still during the fade; after the fade it is the current track and sounds.
TEST(AudioEngine, AnIncomingStreamThatRunsDryDuringTheFadeResumesWhenItsBytesArrive) {
    TransitionHarness harness(withCrossfade(5, false));
    harness.engine.load("a", constantWave(0.5, 0, 12), audioFileType::wave, 0, 0, true);
    auto incoming = std::make_shared<test::HeldSource>(constantWave(0, 0.5, 8), waveOffset(2.5));
    harness.engine.prepareNext("b", incoming, audioFileType::wave, 0);
    while (!incoming->isWaiting()) {
        harness.renderTick();
        ASSERT_LT(harness.left.size(), static_cast<std::size_t>(12 * harnessRate))
            << "B never read past 2.5 s";
    }
    // B's decoding now waits on the network. Each quarter of a second, one settling round (which
    // cannot wait for B) feeds A, until B has played all it holds.
    while (harness.right.back() != 0.0F) {
        (void)harness.engine.isFed();
        harness.renderUnsettled(harness.blockFrames * 5);
        harness.clock.advance(250ms);
        harness.engine.runProgressTick();
        ASSERT_LT(harness.left.size(), static_cast<std::size_t>(11.5 * harnessRate))
            << "B did not run dry in the fade";
    }
    incoming->release();
    harness.renderSeconds(4);

    EXPECT_EQ(harness.advancedCount(harness.takeEvents(), "b"), 1);
    const EngineStatus status = harness.engine.status();
    EXPECT_EQ(status.token, "b");
    EXPECT_FALSE(status.isBuffering);
    EXPECT_TRUE(holds(harness.right, 12.5, static_cast<double>(harness.right.size()) / harnessRate, 0.5F))
        << "B sounds after the fade";
}

class NewTrackFailingAfterItsStart : public testing::TestWithParam<Transition> {};

// The hand-over is published before anything the new track does afterwards, here its failure, and
// the outgoing track's source is let go.
TEST_P(NewTrackFailingAfterItsStart, IsReportedAfterTheAdvanceAndTheOutgoingSourceIsCancelled) {
    const auto stalled = std::make_exception_ptr(SourceError::stalled());
    std::shared_ptr<test::HeldSource> outgoing;
    if (GetParam() == Transition::crossfade) {
        TransitionHarness harness(withCrossfade(2, false));
        outgoing = watched(constantWave(0.5, 0, 5));
        auto incoming = std::make_shared<test::ProbeSource>(constantWave(0, 0.5, 8));
        incoming->failFrom(waveOffset(4.5), stalled); // read after the fade
        harness.engine.load("a", outgoing, audioFileType::wave, 0, 0, true);
        harness.engine.prepareNext("b", incoming, audioFileType::wave, 0);
        harness.renderSeconds(5.1);
        EXPECT_TRUE(outgoing->wasCancelled());
        harness.renderSeconds(1.5);
        const auto events = harness.takeEvents();
        EXPECT_EQ(std::vector(events.end() - 2, events.end()),
                  (std::vector<EngineEvent>{engineEvent::Advanced{"b"}, failedWith("b")}));
    } else {
        TransitionHarness harness;
        outgoing = watched(fileSourceOf(flacFixture(1)));
        auto incoming = std::make_shared<test::ProbeSource>(fileSourceOf(flacFixture(6)));
        incoming->failFrom(incoming->length() * 3 / 5, stalled); // read after the hand-over
        harness.engine.load("a", outgoing, audioFileType::flac, 0, 0, true);
        harness.engine.prepareNext("b", incoming, audioFileType::flac, 0);
        harness.renderSeconds(3.5);
        EXPECT_TRUE(outgoing->wasCancelled());
        const auto events = harness.takeEvents();
        EXPECT_EQ(std::vector(events.end() - 2, events.end()),
                  (std::vector<EngineEvent>{engineEvent::Advanced{"b"}, failedWith("b")}));
    }
}

INSTANTIATE_TEST_SUITE_P(AudioEngine, NewTrackFailingAfterItsStart,
                         testing::Values(Transition::crossfade, Transition::gapless),
                         [](const auto& info) { return nameOf(info.param); });

// Prepared late, the next track starts its fade with less than the crossfade length left: the fade
// lasts what is left, not the setting, and ends on the current track's last frame.
TEST(AudioEngine, AFadeThatStartsLateLastsOnlyWhatIsLeft) {
    TransitionHarness harness(withCrossfade(5, false));
    harness.engine.load("a", constantWave(0.5, 0, 12), audioFileType::wave, 0, 0, true);
    harness.renderSeconds(9);
    harness.engine.prepareNext("b", constantWave(0, 0.5, 8), audioFileType::wave, 0);
    std::size_t ticks = 0;
    while (harness.right.back() == 0.0F) {
        harness.renderTick();
        ++ticks;
        ASSERT_LT(ticks, 40u) << "no fade started";
    }
    // As in the full fade: started one tick before the first one that raised B.
    const double startedAt = 9.0 + static_cast<double>(ticks - 2) * 0.05;
    const double fadeSeconds = 12.0 - startedAt;
    ASSERT_LT(fadeSeconds, 3.01);

    std::size_t blockEnd = harness.left.size();
    for (int tick = 2;; ++tick) {
        const double fraction = std::min(tick * 0.05 / fadeSeconds, 1.0);
        harness.renderTick();
        blockEnd = harness.left.size();
        if (fraction >= 1.0) {
            break;
        }
        const double angle = fraction * std::numbers::pi / 2;
        EXPECT_NEAR(harness.left[blockEnd - 1], 0.5 * std::cos(angle), 1e-4) << "tick " << tick;
        EXPECT_NEAR(harness.right[blockEnd - 1], 0.5 * std::sin(angle), 1e-4) << "tick " << tick;
    }
    EXPECT_EQ(blockEnd, static_cast<std::size_t>(12 * harnessRate) + harness.blockFrames)
        << "the fade ended with A";
    EXPECT_EQ(harness.advancedCount(harness.takeEvents(), "b"), 1);
    EXPECT_EQ(harness.engine.status().token, "b");
}

using Planes = std::vector<std::vector<float>>;

// Plays the files in turn from the start, with no crossfade; the left and right output.
Planes playInTurn(const test::AudioFixture& first, const test::AudioFixture* second, AudioFileTypeID type,
                  double seconds) {
    TransitionHarness harness;
    harness.engine.load("a", fileSourceOf(first), type, 0, 0, true);
    if (second) {
        harness.engine.prepareNext("b", fileSourceOf(*second), type, 0);
    }
    harness.renderSeconds(seconds);
    return {harness.left, harness.right};
}

Planes decodeWhole(const test::AudioFixture& audio, AudioFileTypeID type) {
    AudioDecoder decoder(fileSourceOf(audio), type);
    PCMBuffer buffer(decoder.processingFormat(), 4096);
    Planes planes(2);
    while (decoder.read(buffer) > 0) {
        for (std::size_t c = 0; c < planes.size(); ++c) {
            const float* samples = buffer.channel(static_cast<int>(c));
            planes[c].insert(planes[c].end(), samples, samples + buffer.frameLength());
        }
    }
    return planes;
}

double rmsError(const std::vector<float>& got, const std::vector<float>& ideal, std::int64_t from,
                std::int64_t to, std::int64_t lag = 0) {
    double energy = 0;
    for (std::int64_t i = from; i < to; ++i) {
        const double error =
            double{got[static_cast<std::size_t>(i)]} - ideal[static_cast<std::size_t>(i + lag)];
        energy += error * error;
    }
    return std::sqrt(energy / static_cast<double>(to - from));
}

// The shift of `got` against the ideal signal over [from, to) that fits best, within ±20 frames (less
// than half a period of either sine, so that the answer is unique).
int bestLag(const std::vector<float>& got, const std::vector<float>& ideal, std::int64_t from,
            std::int64_t to) {
    int best = 0;
    double least = HUGE_VAL;
    for (int lag = -20; lag <= 20; ++lag) {
        const double error = rmsError(got, ideal, from, to, lag);
        if (error < least) {
            least = error;
            best = lag;
        }
    }
    return best;
}

struct SeamCase {
    test::FixtureFormat format;
    AudioFileTypeID type;
};

void PrintTo(const SeamCase& row, std::ostream* out) {
    *out << test::fixtureName(row.format);
}

class LossySeam : public testing::TestWithParam<SeamCase> {};

// One continuous sine cut into two lossy files (neither length a whole number of codec frames, so
// both carry padding), played back to back: the player joins the two decodes exactly, the decodes
// line up with the sine, and the seam costs no more than the codec does on the sine encoded whole.
TEST_P(LossySeam, JoinsTwoPartsOfOneSineWithoutGapOrShift) {
    constexpr std::int64_t cut = 44100;
    constexpr std::int64_t total = 88200;
    const auto part = [](std::int64_t firstFrame, std::int64_t frames) -> const test::AudioFixture& {
        return test::sharedAudioFixture({GetParam().format, static_cast<int>(harnessRate), 2, frames,
                                         test::FixtureSignal::sine, firstFrame});
    };
    const auto& first = part(0, cut);
    const auto& second = part(cut, total - cut);
    const auto& whole = part(0, total);
    const auto joined = playInTurn(first, &second, GetParam().type, 2.5);
    const auto alone = playInTurn(whole, nullptr, GetParam().type, 2.5);
    const auto firstDecoded = decodeWhole(first, GetParam().type);
    const auto secondDecoded = decodeWhole(second, GetParam().type);
    ASSERT_EQ(std::ssize(firstDecoded[0]), cut) << "priming or padding left in the first part";
    ASSERT_EQ(std::ssize(secondDecoded[0]), total - cut) << "priming or padding left in the second part";

    for (std::size_t c = 0; c < 2; ++c) {
        SCOPED_TRACE(testing::Message() << "channel " << c);
        const auto& ideal = whole.samples[c]; // the sine quantised to 16 bits, before encoding
        auto expected = firstDecoded[c];
        expected.insert(expected.end(), secondDecoded[c].begin(), secondDecoded[c].end());
        expected.resize(joined[c].size(), 0.0F);
        EXPECT_EQ(joined[c], expected);

        int zeroRun = 0;
        for (std::int64_t i = cut - 2048; i < cut + 2048; ++i) {
            zeroRun = joined[c][static_cast<std::size_t>(i)] == 0.0F ? zeroRun + 1 : 0;
            ASSERT_LE(zeroRun, 1) << "a gap at frame " << i;
        }
        EXPECT_EQ(bestLag(joined[c], ideal, cut - 16384, cut), 0);
        EXPECT_EQ(bestLag(joined[c], ideal, cut, cut + 16384), 0);

        // Measured over these 8192 frames: the MP3 seam's error equals the whole file's (0.0106 on
        // both sides); the AAC seam's is 2.5 and 1.3 times the whole file's on the two channels, because
        // the encoder puts a burst of error into the second part's first 1024 frames, which its own
        // decode shows just as much. A lost or doubled stretch of frames at the seam puts the rest out
        // of phase, an error of the order of the sine itself (0.35 rms).
        const double seamError = rmsError(joined[c], ideal, cut - 4096, cut + 4096);
        const double codecError = rmsError(alone[c], ideal, cut - 4096, cut + 4096);
        EXPECT_LE(seamError, 3 * codecError + 0.002) << "the codec alone: " << codecError;
    }
}

INSTANTIATE_TEST_SUITE_P(AudioEngine, LossySeam,
                         testing::Values(SeamCase{test::FixtureFormat::mp3, audioFileType::mp3},
                                         SeamCase{test::FixtureFormat::aac, audioFileType::m4a}),
                         [](const auto& info) { return test::fixtureName(info.param.format); });

} // namespace
} // namespace lyrelle
