/*
 * Drives the audio graph by hand, without a sound device, and compares the samples it renders with
 * computed ones. A test schedules buffers on a deck, starts it, and calls render for a chosen
 * number of frames; the control calls show their effect in the next render, and finished buffers
 * come back as completions. Number ramps reveal order and position, constant signals reveal volume
 * ramps, and sines reveal the equaliser's gain. Further tests feed NaN, infinity and values near
 * the float limit, which must not reach the output or linger in the filters. The first test checks
 * the guard that aborts when the render path allocates or locks.
 */
#include "Audio/RealtimeScope.hpp"
#include "Audio/Renderer.hpp"
#include "Support/RealtimeGuard.hpp"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <mutex>
#include <numbers>
#include <numeric>
#include <optional>
#include <vector>

namespace lyrelle {
namespace {

constexpr double rate = 48000;

// `trackFrames` is the length in the track's own frames, which differs from the graph's when the
// rates differ; a negative value means that they are equal. The frame count is read before `left`
// is moved away, and `right` has to be as long as `left`.
std::unique_ptr<ScheduledBuffer> bufferOf(std::vector<float> left, std::vector<float> right,
                                          std::int64_t trackFrames = -1) {
    auto buffer = std::make_unique<ScheduledBuffer>();
    buffer->frames = static_cast<std::uint32_t>(left.size());
    buffer->trackFrames = trackFrames < 0 ? buffer->frames : trackFrames;
    buffer->left = std::move(left);
    buffer->right = std::move(right);
    return buffer;
}

// Consecutive values show exactly which frames were played: ramp(150, 1) runs from 1 to 150,
// across two buffers of 100. Floats hold these whole numbers exactly, so tests can compare with
// ==.
std::vector<float> ramp(std::size_t count, float start) {
    std::vector<float> values(count);
    std::iota(values.begin(), values.end(), start);
    return values;
}

struct Stereo {
    std::vector<float> left, right;
};

// Makes a single render call, so `frames` is also the length of the quantum over which a volume
// change is spread.
Stereo renderFrames(Renderer& renderer, std::uint32_t frames) {
    Stereo out{std::vector<float>(frames), std::vector<float>(frames)};
    renderer.render(out.left.data(), out.right.data(), frames);
    return out;
}

// Takes the completions off the deck, so a second call reports only newer ones. The buffers are
// freed here, on the calling thread and outside rendering.
std::vector<ScheduledBuffer::Completion> completions(DeckPlayer& deck) {
    std::vector<ScheduledBuffer::Completion> kinds;
    while (auto buffer = deck.takeCompletion()) {
        kinds.push_back(buffer->completion);
    }
    return kinds;
}

TEST(RealtimeGuard, AllocationOrLockingOnTheRenderPathAbort) {
    // Without the guard the death tests below could only fail with a less clear reason, so the
    // test stops here.
    ASSERT_TRUE(test::realtimeGuardInstalled());
    // The block runs in a child process, so its abort does not end the test run, and the text is
    // matched against what the child wrote to stderr.
    EXPECT_DEATH(
        {
            const RealtimeScope scope;
            auto* leaked = new int(3);
            static_cast<void>(leaked);
        },
        "allocated or freed on the audio render path");
    EXPECT_DEATH(
        {
            RealtimeCheckedMutex<std::mutex> mutex;
            const RealtimeScope scope;
            const std::lock_guard lock(mutex);
        },
        "lock was taken on the audio render path");
    // Outside the scope both are ordinary.
    RealtimeCheckedMutex<std::mutex> mutex;
    const std::lock_guard lock(mutex);
    EXPECT_NE(std::make_unique<int>(4), nullptr);
}

TEST(Renderer, PlaysScheduledBuffersInOrderThenSilenceAndCountsTrackFrames) {
    Renderer renderer(rate);
    DeckPlayer& deck = renderer.deck(0);
    // 100 graph frames standing for 50 track frames each (a track at half the graph's rate).
    ASSERT_TRUE(deck.schedule(bufferOf(ramp(100, 1), ramp(100, -100), 50)));
    ASSERT_TRUE(deck.schedule(bufferOf(ramp(100, 101), ramp(100, 0), 50)));

    EXPECT_EQ(renderFrames(renderer, 64).left, std::vector<float>(64, 0.0F)) << "a paused deck is silent";
    deck.play();
    const Stereo first = renderFrames(renderer, 150);
    EXPECT_EQ(first.left, ramp(150, 1));
    EXPECT_EQ(std::vector<float>(first.right.begin(), first.right.begin() + 100), ramp(100, -100));
    // 150 graph frames are 75 track frames: 50 for the whole first buffer and 25 for half of the
    // second. Only the first buffer is finished, hence one completion.
    EXPECT_EQ(deck.sampleTime(), 75);
    EXPECT_EQ(completions(deck), std::vector{ScheduledBuffer::Completion::consumed});

    const Stereo second = renderFrames(renderer, 100);
    EXPECT_EQ(std::vector<float>(second.left.begin(), second.left.begin() + 50), ramp(50, 151));
    EXPECT_EQ(std::vector<float>(second.left.begin() + 50, second.left.end()), std::vector<float>(50, 0.0F));
    // Stops at 100, the end of the second buffer: the 50 frames of silence that followed are not
    // counted as part of the track.
    EXPECT_EQ(deck.sampleTime(), 100);
    // A zero timeout does not wait: it asks whether the second buffer's completion, not taken yet,
    // is already announced.
    EXPECT_TRUE(renderer.waitForCompletions(std::chrono::milliseconds(0)));
}

TEST(Renderer, PauseHoldsThePositionAndStopFlushesIntoANewEpoch) {
    Renderer renderer(rate);
    DeckPlayer& deck = renderer.deck(1);
    deck.schedule(bufferOf(ramp(100, 1), ramp(100, 1)));
    deck.schedule(bufferOf(ramp(100, 101), ramp(100, 101)));
    deck.play();
    renderFrames(renderer, 30);
    deck.pause();
    EXPECT_EQ(renderFrames(renderer, 30).left, std::vector<float>(30, 0.0F));
    deck.play();
    // Frames 1 to 30 were played before the pause, so play goes on at 31 and the silent render
    // lost nothing.
    EXPECT_EQ(renderFrames(renderer, 10).left, ramp(10, 31));

    // The stop is carried out by the next render, so until then the new epoch has no position. A
    // buffer scheduled after the stop belongs to epoch 7 and survives the flush.
    deck.stop(7);
    EXPECT_EQ(deck.sampleTime(), std::nullopt) << "the stop was not rendered yet";
    deck.schedule(bufferOf(ramp(10, 1000), ramp(10, 1000)));
    deck.play();
    EXPECT_EQ(std::vector<float>(renderFrames(renderer, 10).left), ramp(10, 1000));
    EXPECT_EQ(deck.sampleTime(), 10);
    // The half-played first buffer and the untouched second one come back flushed, ahead of the
    // one played in the new epoch.
    EXPECT_EQ(completions(deck),
              (std::vector{ScheduledBuffer::Completion::flushed, ScheduledBuffer::Completion::flushed,
                           ScheduledBuffer::Completion::consumed}));
    EXPECT_EQ(deck.epoch(), 7u);
}

TEST(Renderer, DeckVolumeRampsPerSampleAcrossOneQuantum) {
    Renderer renderer(rate);
    DeckPlayer& deck = renderer.deck(0);
    deck.schedule(bufferOf(std::vector<float>(300, 1.0F), std::vector<float>(300, 1.0F)));
    deck.play();
    EXPECT_EQ(renderFrames(renderer, 100).left, std::vector<float>(100, 1.0F));
    deck.setVolume(0.0F);
    const Stereo out = renderFrames(renderer, 100);
    for (std::size_t i = 0; i < 100; ++i) {
        // The gain moves by 1/100 per frame: 0.99 on the first, 0.5 on the fiftieth and 0 on the
        // last, so the target is reached within this call.
        EXPECT_NEAR(out.left[i], 1.0F - static_cast<float>(i + 1) / 100.0F, 1e-6) << i;
    }
    EXPECT_EQ(renderFrames(renderer, 100).left, std::vector<float>(100, 0.0F));
}

TEST(Renderer, ADeckThatStartsAtVolumeZeroIsSilentFromItsFirstFrame) {
    Renderer renderer(rate);
    DeckPlayer& deck = renderer.deck(0);
    deck.schedule(bufferOf(std::vector<float>(200, 1.0F), std::vector<float>(200, 1.0F)));
    (void)renderFrames(renderer, 100); // paused: nothing to ramp from
    deck.setVolume(0.0F);
    deck.play();
    EXPECT_EQ(renderFrames(renderer, 100).left, std::vector<float>(100, 0.0F)) << "a fade-in starts silent";
}

TEST(Renderer, MainVolumeIsClampedAndRamped) {
    Renderer renderer(rate);
    DeckPlayer& deck = renderer.deck(0);
    deck.schedule(bufferOf(std::vector<float>(300, 0.5F), std::vector<float>(300, 0.5F)));
    deck.play();
    renderer.setMainVolume(1.5F);
    EXPECT_EQ(renderFrames(renderer, 100).left, std::vector<float>(100, 0.5F)) << "1.5 is applied as 1";
    renderer.setMainVolume(0.0F);
    const Stereo fading = renderFrames(renderer, 100);
    // Index 49 is the fiftieth of 100 frames, halfway down from 1 to 0: 0.5 x 0.5 = 0.25.
    EXPECT_NEAR(fading.left[49], 0.25F, 1e-6);
    EXPECT_EQ(fading.left[99], 0.0F);
    EXPECT_EQ(renderFrames(renderer, 100).left, std::vector<float>(100, 0.0F));
}

TEST(Renderer, ADeckWaitingForTheOtherStartsOnTheFrameAfterItsEnd) {
    Renderer renderer(rate);
    DeckPlayer& outgoing = renderer.deck(1);
    DeckPlayer& incoming = renderer.deck(0);
    outgoing.schedule(bufferOf(ramp(70, 1), ramp(70, 1)));
    // Marks where the outgoing deck ends, which lets the waiting deck start and adds the `ended`
    // completion checked below.
    outgoing.scheduleEnd();
    outgoing.play();
    incoming.schedule(bufferOf(ramp(100, 1001), ramp(100, 1001)));
    incoming.playAfterOtherDeck();

    // 70 frames of one deck and 58 of the other fill the 128, so the handover falls inside one
    // render call, with no gap and no overlap.
    const Stereo out = renderFrames(renderer, 128);
    std::vector<float> expected = ramp(70, 1);
    const std::vector<float> next = ramp(58, 1001);
    expected.insert(expected.end(), next.begin(), next.end());
    EXPECT_EQ(out.left, expected);
    EXPECT_TRUE(incoming.isRunning());
    EXPECT_FALSE(outgoing.isRunning());
    EXPECT_EQ(completions(outgoing),
              (std::vector{ScheduledBuffer::Completion::consumed, ScheduledBuffer::Completion::ended}));
}

// Level in dB of a sine after the graph, measured once the filters have settled.
double gainAt(Renderer& renderer, double frequency, double sampleRate) {
    const auto frames = static_cast<std::uint32_t>(sampleRate / 2);
    std::vector<float> sine(frames);
    for (std::uint32_t i = 0; i < frames; ++i) {
        sine[i] = 0.25F * static_cast<float>(std::sin(2.0 * std::numbers::pi * frequency * i / sampleRate));
    }
    DeckPlayer& deck = renderer.deck(0);
    // Starting the next epoch flushes what an earlier measurement left, so one renderer can be
    // measured several times.
    deck.stop(deck.epoch() + 1);
    deck.schedule(bufferOf(sine, sine));
    deck.play();
    const Stereo out = renderFrames(renderer, frames);
    double in = 0;
    double outPower = 0;
    // Only the second half counts: a quarter of a second has passed by then, and the start-up of
    // the filters would falsify the level.
    for (std::uint32_t i = frames / 2; i < frames; ++i) {
        in += double{sine[i]} * sine[i];
        outPower += double{out.left[i]} * out.left[i];
    }
    completions(deck);
    // The factor is 10 and not 20 because these sums are powers, not amplitudes.
    return 10.0 * std::log10(outPower / in);
}

TEST(Equaliser, EachBandLifts12DBAtItsCentreAndLeavesTwoOctavesAwayAlone) {
    for (const double sampleRate : {48000.0, 96000.0}) {
        for (std::size_t band = 0; band < EqualiserSettings::bandCount; ++band) {
            const double centre = EqualiserSettings::frequencies[band];
            // At 48 kHz the bilinear transform widens the 16 kHz band; its skirt is checked at 96 kHz.
            if (sampleRate == 48000.0 && centre > 8000) {
                continue;
            }
            Renderer renderer(sampleRate);
            EqualiserSettings settings;
            settings.bypassed = false;
            settings.bandGainsDB[band] = 12;
            renderer.configureEqualiser(settings);
            EXPECT_NEAR(gainAt(renderer, centre, sampleRate), 12.0, 0.1) << centre << " Hz at " << sampleRate;
            EXPECT_NEAR(gainAt(renderer, centre / 4, sampleRate), 0.0, 1.0)
                << centre << " Hz at " << sampleRate;
            // The upper probe needs room below Nyquist. At 96 kHz the limit is 43.2 kHz, so the 16
            // kHz band, whose probe would be at 64 kHz, is checked at its centre and below only.
            if (centre * 4 < 0.45 * sampleRate) {
                EXPECT_NEAR(gainAt(renderer, centre * 4, sampleRate), 0.0, 1.0)
                    << centre << " Hz at " << sampleRate;
            }
        }
    }
}

TEST(Equaliser, PreampIsAGlobalGainAndBandsNearNyquistAreLeftOut) {
    Renderer renderer(44100);
    EqualiserSettings settings;
    settings.bypassed = false;
    settings.globalGainDB = -6;
    renderer.configureEqualiser(settings);
    EXPECT_NEAR(gainAt(renderer, 1000, 44100), -6.0, 0.01);

    Renderer slow(32000);
    settings.globalGainDB = 0;
    // 0.45 x 32,000 is 14,400 Hz, so this band is dropped. The probe at 14 kHz lies close to its
    // centre, where a band still in use would lift it clearly.
    settings.bandGainsDB[9] = 12;
    slow.configureEqualiser(settings);
    EXPECT_NEAR(gainAt(slow, 14000, 32000), 0.0, 1e-4) << "16 kHz is above 0.45 x 32 kHz";
}

TEST(Equaliser, BypassIsBitIdenticalAndSwitchingCrossFades) {
    Renderer renderer(rate);
    EqualiserSettings settings;
    settings.bandGainsDB.fill(12);
    settings.globalGainDB = 12;
    renderer.configureEqualiser(settings); // bypassed, gains set
    std::vector<float> noise(4800);
    std::uint32_t seed = 1;
    for (float& sample : noise) {
        seed = seed * 1664525U + 1013904223U;
        // The shift leaves 24 bits, which a float holds exactly; dividing by 2^24 and taking off
        // 0.5 gives samples from -0.5 up to just below 0.5.
        sample = static_cast<float>(seed >> 8) / 16777216.0F - 0.5F;
    }
    DeckPlayer& deck = renderer.deck(0);
    deck.schedule(bufferOf(noise, noise));
    deck.play();
    EXPECT_EQ(renderFrames(renderer, 4800).left, noise);

    // Switching on: no step larger than the signal's own from one sample to the next.
    deck.schedule(bufferOf(std::vector<float>(4800, 0.01F), std::vector<float>(4800, 0.01F)));
    settings.bypassed = false;
    settings.bandGainsDB.fill(0);
    settings.globalGainDB = 6;
    renderer.configureEqualiser(settings);
    const Stereo out = renderFrames(renderer, 4800);
    EXPECT_NEAR(out.left[0], 0.01F, 0.0001F);
    // 5 ms at 48 kHz are 240 frames, so frame 120 is an equal mix of the plain and the equalised
    // signal. 6 dB is a factor of 10^(6/20) = 1.99526, which makes it about 0.01498.
    EXPECT_NEAR(out.left[120], 0.01F * (0.5F + 0.5F * 1.99526F), 0.0002F) << "halfway through 5 ms";
    EXPECT_NEAR(out.left[4799], 0.01F * 1.99526F, 1e-6F);
}

// With the equaliser off too, a sample a decoder got wrong plays as silence, at every deck volume.
TEST(Renderer, SamplesThatAreNotFinitePlayAsSilence) {
    for (const float damage : {std::nanf(""), INFINITY, -INFINITY}) {
        // Volume 0 needs a case of its own: NaN or infinity times 0 is NaN, so multiplying by the
        // volume would not silence a damaged sample.
        for (const float volume : {1.0F, 0.0F}) {
            Renderer renderer(rate);
            DeckPlayer& deck = renderer.deck(0);
            deck.setVolume(volume);
            ASSERT_TRUE(deck.schedule(bufferOf({0.5F, damage, 0.25F}, {damage, -0.5F, damage})));
            deck.play();
            const Stereo out = renderFrames(renderer, 4);
            // The buffer has three frames, so the fourth is the silence after its end.
            EXPECT_EQ(out.left, (std::vector<float>{0.5F * volume, 0.0F, 0.25F * volume, 0.0F}))
                << damage << " at volume " << volume;
            EXPECT_EQ(out.right, (std::vector<float>{0.0F, -0.5F * volume, 0.0F, 0.0F}))
                << damage << " at volume " << volume;
        }
    }
}

// One NaN or infinity in a track must not stay in the filters and silence everything after it.
TEST(Equaliser, SamplesThatAreNotFiniteEnterTheFiltersAsSilence) {
    const auto renderWith = [](float damage) {
        Renderer renderer(rate);
        EqualiserSettings settings;
        settings.bypassed = false;
        settings.bandGainsDB[5] = 6;
        renderer.configureEqualiser(settings);
        std::vector<float> left(9600, 0.25F);
        std::vector<float> right(9600, -0.25F);
        // The two channels are damaged at different frames, so trouble that crossed from one to
        // the other would show.
        left[3000] = damage; // after the 5 ms fade-in of the filters
        right[5000] = damage;
        renderer.deck(0).schedule(bufferOf(std::move(left), std::move(right)));
        renderer.deck(0).play();
        return renderFrames(renderer, 9600);
    };
    // The reference has plain zeros in the same two places. Exact equality over all frames then
    // means that a damaged sample acts like a silent one and leaves no trace in later output.
    const Stereo mended = renderWith(0.0F);
    for (const float damage : {std::nanf(""), INFINITY, -INFINITY}) {
        const Stereo out = renderWith(damage);
        EXPECT_EQ(out.left, mended.left) << damage;
        EXPECT_EQ(out.right, mended.right) << damage;
    }
}

// A sine at `frequency` of `amplitude`, `frames` long.
std::vector<float> sineOf(double frequency, float amplitude, std::uint32_t frames) {
    std::vector<float> sine(frames);
    for (std::uint32_t i = 0; i < frames; ++i) {
        sine[i] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * frequency * i / rate));
    }
    return sine;
}

bool allFinite(const Stereo& out) {
    const auto finite = [](float sample) { return std::isfinite(sample); };
    return std::ranges::all_of(out.left, finite) && std::ranges::all_of(out.right, finite);
}

// Samples near the float limit are finite, but what the graph makes of them need not be: two decks
// summed in a crossfade, a band or the preamp lifting them.
TEST(Renderer, WhatTheMixAndTheEqualiserMakeOfSamplesNearTheLimitIsFinite) {
    // The largest float is about 3.4e38, so one such sample is finite, while two added, or one
    // lifted by 6 dB (x 1.995), come to about 6e38 and overflow.
    constexpr float huge = 3e38F;
    const std::uint32_t frames = Equaliser::maxFrames;
    EqualiserSettings band;
    band.bypassed = false;
    band.bandGainsDB[5] = 6;
    EqualiserSettings preamp;
    preamp.bypassed = false;
    preamp.globalGainDB = 6;
    struct Row {
        const char* what;
        std::optional<EqualiserSettings> equaliser;
        int decks;
    };
    // The first row leaves the equaliser unconfigured, so the overflow can come only from adding
    // the decks; the last combines both causes.
    const Row rows[] = {
        {"two decks in a crossfade", std::nullopt, 2},
        {"one deck, 1 kHz lifted 6 dB", band, 1},
        {"one deck, the preamp at +6 dB", preamp, 1},
        {"two decks through the lifted band", band, 2},
    };
    for (const Row& row : rows) {
        Renderer renderer(rate);
        if (row.equaliser) {
            renderer.configureEqualiser(*row.equaliser);
        }
        for (int deck = 0; deck < row.decks; ++deck) {
            const std::vector<float> loud = sineOf(1000, huge, frames);
            renderer.deck(std::size_t(deck)).schedule(bufferOf(loud, loud));
            renderer.deck(std::size_t(deck)).play();
        }
        EXPECT_TRUE(allFinite(renderFrames(renderer, frames))) << row.what;
    }
}

// A block that overflowed the filters leaves nothing of itself in them: the next clean block plays
// as it would after silence.
TEST(Equaliser, AfterABlockThatOverflowedTheNextCleanBlockIsFilteredFromRest) {
    const std::uint32_t frames = Equaliser::maxFrames;
    const auto renderAfter = [&](const std::vector<float>& first) {
        Renderer renderer(rate);
        EqualiserSettings settings;
        settings.bypassed = false;
        settings.bandGainsDB[5] = 6;
        renderer.configureEqualiser(settings);
        DeckPlayer& deck = renderer.deck(0);
        deck.schedule(bufferOf(first, first));
        const std::vector<float> clean = sineOf(440, 0.25F, frames);
        deck.schedule(bufferOf(clean, clean));
        deck.play();
        // Each buffer is as long as one render call. This call takes up the first block and its
        // output is dropped, so the returned one holds just the clean sine, shaped by whatever the
        // filters kept.
        renderFrames(renderer, frames);
        return renderFrames(renderer, frames);
    };
    const Stereo afterSilence = renderAfter(std::vector<float>(frames, 0.0F));
    const Stereo afterOverflow = renderAfter(sineOf(1000, 3e38F, frames));
    // Compared without tolerance: anything left in the filters by the overflow would change the
    // clean block's samples.
    EXPECT_EQ(afterOverflow.left, afterSilence.left);
    EXPECT_EQ(afterOverflow.right, afterSilence.right);
}

} // namespace
} // namespace lyrelle
