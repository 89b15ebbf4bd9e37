/*
 * Tests the loudness meter on samples in memory, and the gain worked out from its results. Most
 * tests go through measure(), which feeds planes to a meter in chunks and takes one result at the
 * end. Expected values come from hand calculation, from a second measurement of an equivalent
 * signal, or from an independent oracle. Exact equality is asked for where two runs must do the
 * same arithmetic, and a tolerance where a filter or a generated signal brings in rounding.
 */
#include "Audio/LoudnessAnalyzer.hpp"
#include "Audio/LoudnessMeter.hpp"
#include "Support/LoudnessOracle.hpp"
#include "Support/TestSignals.hpp"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <tuple>

namespace lyrelle {
namespace {

using test::Planes;

// The result points into the planes, which must outlive it and not be resized while it is in use.
std::vector<const float*> pointers(const Planes& planes, std::size_t offset = 0) {
    std::vector<const float*> result;
    for (const auto& plane : planes) {
        result.push_back(plane.data() + offset);
    }
    return result;
}

// Each call starts a fresh meter, so results never mix. The last chunk is cut to what is left:
// 240000 frames in chunks of 32768 make seven full ones and one of 10624. The frame count comes
// from the first plane, so the others must be at least as long.
LoudnessAnalyzer::Result measure(const Planes& planes, int sampleRate, std::size_t chunk = 32768) {
    LoudnessMeter meter(sampleRate, int(planes.size()));
    const std::size_t frames = planes.empty() ? 0 : planes[0].size();
    for (std::size_t done = 0; done < frames; done += chunk) {
        meter.add(pointers(planes, done), std::min(chunk, frames - done));
    }
    return meter.result();
}

Planes silence(int sampleRate, int channels, double seconds) {
    return Planes(std::size_t(channels), std::vector<float>(std::size_t(seconds * sampleRate)));
}

TEST(LoudnessMeter, FiltersAt48kHzMatchTheTabulatedCoefficients) {
    const Biquad pre = LoudnessMeter::preFilter(48000);
    EXPECT_NEAR(pre.b0, 1.53512485958697, 1e-12);
    EXPECT_NEAR(pre.b1, -2.69169618940638, 1e-12);
    EXPECT_NEAR(pre.b2, 1.19839281085285, 1e-12);
    EXPECT_NEAR(pre.a1, -1.69065929318241, 1e-12);
    EXPECT_NEAR(pre.a2, 0.73248077421585, 1e-12);
    const Biquad high = LoudnessMeter::highPass(48000);
    // These three are compared exactly because they are whole numbers; the other coefficients are
    // fractions and get a tolerance of 1e-12.
    EXPECT_EQ(high.b0, 1);
    EXPECT_EQ(high.b1, -2);
    EXPECT_EQ(high.b2, 1);
    EXPECT_NEAR(high.a1, -1.99004745483398, 1e-12);
    EXPECT_NEAR(high.a2, 0.99007225036621, 1e-12);
}

TEST(LoudnessMeter, FullScaleSineMeasuresZeroInBothChannelsAndMinusThreeInOne) {
    Planes stereo = test::sine(997, 1.0, 48000, 2, 5);
    const auto both = measure(stereo, 48000);
    EXPECT_NEAR(both.lufs, 0.0, 0.02);
    EXPECT_NEAR(both.peak, 1.0, 1e-6);

    // Muting one of two equal channels halves the summed energy: 10 * log10(1/2) = -3.01. The peak
    // is the highest of either channel and so does not move.
    std::fill(stereo[1].begin(), stereo[1].end(), 0.0f);
    const auto left = measure(stereo, 48000);
    EXPECT_NEAR(left.lufs, -3.01, 0.02);
    EXPECT_EQ(left.peak, both.peak);

    // A mono signal counts once and is not doubled to stand for two speakers, so it measures like
    // the muted pair.
    const auto mono = measure(test::sine(997, 1.0, 48000, 1, 5), 48000);
    EXPECT_NEAR(mono.lufs, -3.01, 0.02);
}

TEST(LoudnessMeter, SilenceMeasuresTheFloorAndNoPeak) {
    EXPECT_EQ(measure(silence(44100, 2, 3), 44100), (LoudnessAnalyzer::Result{.lufs = -70, .peak = 0}));
    // With no frames add() is never called, so this is the result of an untouched meter.
    EXPECT_EQ(measure(silence(44100, 2, 0), 44100), (LoudnessAnalyzer::Result{.lufs = -70, .peak = 0}));
}

TEST(LoudnessMeter, NeedsOneWholeBlockButMeasuresThePeakOfAnything) {
    // 400 ms at 44.1 kHz is 17640 frames: one frame short makes no block at all.
    Planes planes = test::sine(997, 0.5, 44100, 2, 1);
    for (auto& plane : planes) {
        plane.resize(17639);
    }
    const auto short_ = measure(planes, 44100);
    EXPECT_EQ(short_.lufs, -70);
    EXPECT_NEAR(short_.peak, 0.5, 1e-6);

    // The 17640th frame completes the first block. One zero among so many samples hardly lowers
    // the level, which stays near -6, well above the limit checked here.
    for (auto& plane : planes) {
        plane.push_back(0.0f);
    }
    EXPECT_GT(measure(planes, 44100).lufs, -10);
}

TEST(LoudnessMeter, MeasuresOnlyTheFirstTwoChannels) {
    const Planes front = test::programme(48000, 2);
    Planes surround = front;
    // Centre, LFE and surrounds far louder than the front pair must change nothing, peak included.
    for (const auto& plane : test::pinkNoise(0, 48000, 4, 15.5)) {
        surround.push_back(plane);
        // measure() takes its frame count from the first plane, so a shorter noise plane would be
        // read past its end.
        surround.back().resize(front[0].size());
        // A run at full scale makes sure the extra channels have a high peak of their own, which
        // would show if it were counted.
        std::fill_n(surround.back().begin(), 1000, 1.0f);
    }
    EXPECT_EQ(measure(surround, 48000), measure(front, 48000));
}

TEST(LoudnessMeter, GivesTheSameResultWhateverTheBufferSizes) {
    Planes planes = test::programme(44100, 2);
    for (auto& plane : planes) {
        plane.resize(4 * 44100); // enough for a few blocks, short enough for one-frame buffers
    }
    // The reference run passes everything in one call, so no state has to carry over between
    // buffers.
    const auto whole = measure(planes, 44100, planes[0].size());
    // The sizes cover single frames, a length that does not line up with blocks, an exact tenth of
    // a second (4410 frames), and a buffer longer than one 17640-frame block.
    for (const std::size_t chunk : {1u, 997u, 4410u, 32768u}) {
        EXPECT_EQ(measure(planes, 44100, chunk), whole) << chunk;
    }
}

TEST(LoudnessMeter, RelativeGateLeavesQuietPassagesOut) {
    // 10 s at -20 dBFS then 10 s 30 dB lower: the quiet blocks fall below the relative gate, so the
    // result is that of the loud part alone, but for the three blocks across the change (without the
    // relative gate it would be the mean of both, 3 dB lower).
    Planes loud = test::pinkNoise(-20, 48000, 2, 10);
    const double loudOnly = measure(loud, 48000).lufs;
    Planes both = loud;
    // At -50 the quiet half is still well above the -70 floor, so an absolute limit there would
    // keep it; the relative gate has to be what drops it.
    const Planes quiet = test::pinkNoise(-50, 48000, 2, 10);
    for (std::size_t c = 0; c < 2; ++c) {
        both[c].insert(both[c].end(), quiet[c].begin(), quiet[c].end());
    }
    EXPECT_NEAR(measure(both, 48000).lufs, loudOnly, 0.1);
}

TEST(LoudnessMeter, RejectsImpossibleFormats) {
    EXPECT_THROW(LoudnessMeter(0, 2), std::invalid_argument);
    // NaN compares false with every number, so a plain test for a rate at or below zero would let
    // it through.
    EXPECT_THROW(LoudnessMeter(std::nan(""), 2), std::invalid_argument);
    EXPECT_THROW(LoudnessMeter(44100, 0), std::invalid_argument);
    // Its ring of 400 ms would take gigabytes.
    EXPECT_THROW(LoudnessMeter(2147483647, 2), std::invalid_argument);
    // The channel count is limited too, although just the first two are measured.
    EXPECT_THROW(LoudnessMeter(44100, 1000), std::invalid_argument);
}

TEST(LoudnessMeter, SamplesThatAreNotFiniteCountAsSilence) {
    // The filters feed their output back, so one NaN or infinity let in would spoil every later
    // sample. The damaged signal must measure exactly like a copy with zeros in the same places.
    Planes damaged = test::sine(997, 0.5, 48000, 2, 5);
    Planes mended = damaged;
    for (const auto& [channel, frame, value] :
         {std::tuple{0, 1000, std::nanf("")}, std::tuple{0, 100000, INFINITY},
          std::tuple{1, 2000, -INFINITY}}) {
        damaged[std::size_t(channel)][std::size_t(frame)] = value;
        mended[std::size_t(channel)][std::size_t(frame)] = 0.0F;
    }
    const auto measured = measure(damaged, 48000);
    EXPECT_EQ(measured, measure(mended, 48000));
    // Three lost samples in 240000 frames do not show: the level is still that of a half-scale
    // sine, 20 * log10(0.5) = -6.02.
    EXPECT_NEAR(measured.lufs, -6.0, 0.05);
}

// One row of the comparison; signal is called inside the test with the row's own rate and channel
// count.
struct OracleCase {
    const char* name;
    int sampleRate;
    int channels;
    Planes (*signal)(int sampleRate, int channels);
};

Planes pinkAtTarget(int sampleRate, int channels) {
    return test::pinkNoise(-23, sampleRate, channels, 20);
}
Planes longSweep(int sampleRate, int channels) {
    return test::sweep(sampleRate, channels, 15);
}

void PrintTo(const OracleCase& row, std::ostream* out) {
    *out << row.name;
}

class LoudnessMeterAgainstOracle : public testing::TestWithParam<OracleCase> {};

TEST_P(LoudnessMeterAgainstOracle, AgreesWithinFiveHundredthsOfALoudnessUnit) {
    const OracleCase& row = GetParam();
    const Planes planes = row.signal(row.sampleRate, row.channels);
    const auto ours = measure(planes, row.sampleRate);
    const auto oracle = test::oracleLoudness(planes, row.sampleRate);
    ASSERT_TRUE(oracle.lufs.has_value());
    EXPECT_NEAR(ours.lufs, *oracle.lufs, 0.05);
    // Both sides read the same floats and the peak passes through no filter here, so it needs no
    // tolerance.
    EXPECT_EQ(ours.peak, oracle.peak);
}

// The same signals run at several rates because the filter coefficients depend on the rate: an
// error in deriving them could pass at 48 kHz and show at 44.1 or 96.
INSTANTIATE_TEST_SUITE_P(Signals, LoudnessMeterAgainstOracle,
                         testing::Values(OracleCase{"pink44k", 44100, 2, pinkAtTarget},
                                         OracleCase{"pink48k", 48000, 2, pinkAtTarget},
                                         OracleCase{"pink96k", 96000, 2, pinkAtTarget},
                                         OracleCase{"pinkMono", 48000, 1, pinkAtTarget},
                                         OracleCase{"programme44k", 44100, 2, test::programme},
                                         OracleCase{"programme48k", 48000, 2, test::programme},
                                         OracleCase{"programme96k", 96000, 2, test::programme},
                                         OracleCase{"programmeMono", 44100, 1, test::programme},
                                         OracleCase{"programme51", 48000, 6, test::programme},
                                         OracleCase{"sweep44k", 44100, 2, longSweep},
                                         OracleCase{"sweep48k", 48000, 2, longSweep},
                                         OracleCase{"sweep96k", 96000, 2, longSweep}),
                         [](const auto& info) { return std::string(info.param.name); });

// The wanted gain is the target minus the loudness, held between -15 and 12 dB, and then limited
// to what lifts the peak to 0.3 dB below full scale. With the target at -14, a loudness of -20
// wants +6, but a peak of 0.5 leaves 6.0206 - 0.3 = 5.7206. A peak of 0 sets no limit.
TEST(LoudnessGain, FollowsTheTargetWithinItsClampsAndTheHeadroom) {
    const struct {
        double lufs;
        double peak;
        float expected;
    } rows[] = {
        {-20, 0.5, float(-20 * std::log10(0.5) - 0.3)}, // +6 wanted, the peak allows about 5.7206
        {-30, 0.1, 12},                                 // +16 capped; the peak would allow 19.7
        {5, 0, -15},                                    // -19 raised to the floor; no peak, no limit
        {-10, 1.0, -4},                                 // the peak's -0.3 does not bite
        {-14, 0, 0},
    };
    for (const auto& row : rows) {
        EXPECT_FLOAT_EQ(LoudnessAnalyzer::gainDB(row.lufs, row.peak, LoudnessAnalyzer::targetLUFS),
                        row.expected)
            << row.lufs << " " << row.peak;
    }
    // Gives the target and the result as plain numbers, so the check does not lean on the constant
    // or on the formula used in the table.
    EXPECT_NEAR(LoudnessAnalyzer::gainDB(-20, 0.5, -14), 5.7206, 1e-4);
}

} // namespace
} // namespace lyrelle
