// Measures 5 minutes of 44.1 kHz stereo PCM that is already decoded, with our meter and, in the same
// run on the same samples, with libebur128 as the reference. Decoding is left out of both.
// Then analyses a 5-minute 44.1 kHz FLAC file as the library session does (decoding included),
// against decoding the same file into the same buffers without measuring it.
#include "Audio/AudioDecoder.hpp"
#include "Audio/LocalFileSource.hpp"
#include "Audio/LoudnessAnalyzer.hpp"
#include "Audio/LoudnessMeter.hpp"
#include "BenchReport.hpp"
#include "Support/AudioFixtures.hpp"
#include "Support/TempDir.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ebur128.h>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

namespace {

constexpr int sampleRate = 44100;
// 5 * 60 * 44100 is 13,230,000 frames, which still fits the int product before the conversion.
constexpr std::size_t frames = std::size_t(5 * 60 * sampleRate);
constexpr std::size_t bufferFrames = 32768;
constexpr int rounds = 5;

// Music-like material: a few partials under a beat, with noise, different in each channel.
std::vector<std::vector<float>> material() {
    std::vector<std::vector<float>> planes(2, std::vector<float>(frames));
    // The fixed seed gives the same noise on every run, so figures from different runs measure the
    // same samples.
    std::mt19937 engine(42);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = double(i) / sampleRate;
        // Restarts every half second and decays from 1 to about 0.05 (e^-3), two beats a second.
        const double beat = std::exp(-6 * std::fmod(t, 0.5));
        for (std::size_t c = 0; c < 2; ++c) {
            // The low partial is 220 Hz in the first channel and 223 Hz in the second; the 1760 Hz
            // one is common to both.
            const double tone = std::sin(2 * std::numbers::pi * (220 + 3 * double(c)) * t) +
                                0.5 * std::sin(2 * std::numbers::pi * 1760 * t);
            // Scales the 32-bit output to -0.5 up to just under 0.5, with a separate draw for each
            // channel.
            const double noise = double(engine()) / 4294967296.0 - 0.5;
            // The tone stays within 0.3 * 1.5 = 0.45 and the noise within 0.1, so a sample cannot
            // exceed 0.55 and never clips.
            planes[c][i] = float(0.3 * tone * (0.5 + 0.5 * beat) + 0.2 * noise);
        }
    }
    return planes;
}

// Returns the fastest of `times` runs, since other load on the machine can only lengthen one. The
// work must start afresh each time it is called.
template <int times = rounds, typename Work> double bestMilliseconds(Work work) {
    double best = HUGE_VAL;
    for (int round = 0; round < times; ++round) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
        best = std::min(best, elapsed.count());
    }
    return best;
}

} // namespace

int main() {
    const auto planes = material();
    // libebur128 reads interleaved frames while our meter takes one pointer per channel; the
    // conversion is done here, outside both timings.
    std::vector<float> interleaved(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        interleaved[2 * i] = planes[0][i];
        interleaved[2 * i + 1] = planes[1][i];
    }

    double ours = 0;
    const double oursMs = bestMilliseconds([&] {
        // Built inside the timed work, so each round measures the whole piece from an empty state,
        // as the reference does with its own.
        lyrelle::LoudnessMeter meter(sampleRate, 2);
        for (std::size_t done = 0; done < frames; done += bufferFrames) {
            const float* pointers[] = {planes[0].data() + done, planes[1].data() + done};
            // The last buffer is short: 403 full ones cover 13,205,504 frames and leave 24,496.
            meter.add(pointers, std::min(bufferFrames, frames - done));
        }
        ours = meter.result().lufs;
    });

    double reference = 0;
    const double referenceMs = bestMilliseconds([&] {
        // EBUR128_MODE_I is what ebur128_loudness_global needs; the sample peak mode adds the peak
        // search to the reference's time.
        ebur128_state* state = ebur128_init(2, sampleRate, EBUR128_MODE_I | EBUR128_MODE_SAMPLE_PEAK);
        for (std::size_t done = 0; done < frames; done += bufferFrames) {
            // `done` counts frames and each frame is two floats, so frame 32768 starts at float
            // 65536.
            ebur128_add_frames_float(state, interleaved.data() + 2 * done,
                                     std::min(bufferFrames, frames - done));
        }
        ebur128_loudness_global(state, &reference);
        ebur128_destroy(&state);
    });

    // The times are comparable only if both meters reach the same loudness, so a gap above 0.05
    // ends the run before any report.
    if (std::fabs(ours - reference) > 0.05) {
        std::fputs("loudness: the two meters disagree\n", stderr);
        return 1;
    }
    lyrelle::bench::report("loudness 5 min 44.1 kHz stereo", oursMs, "ms", referenceMs, "ratio <=", 1.0);

    const lyrelle::test::TempDir folder;
    const auto flac = lyrelle::test::makeAudioFixture(folder.path(), {.frames = std::int64_t(frames)});
    // Each analysis and each decode gets a source of its own, so none depends on where the
    // previous one stopped reading.
    const auto open = [&] { return std::make_shared<lyrelle::LocalFileSource>(flac.path); };
    double analyzed = 0;
    std::int64_t decoded = 0;
    double analysisMs = HUGE_VAL;
    double decodeMs = HUGE_VAL;
    // Alternating, so that a change in the machine's load falls on both.
    for (int round = 0; round < rounds; ++round) {
        analysisMs =
            std::min(analysisMs, bestMilliseconds<1>([&] {
                         analyzed =
                             lyrelle::LoudnessAnalyzer::analyze(open(), lyrelle::audioFileType::flac).lufs;
                     }));
        decodeMs = std::min(decodeMs, bestMilliseconds<1>([&] {
                                // Opening the decoder and allocating the buffer are timed too, as
                                // part of the cost of reading the file.
                                lyrelle::AudioDecoder decoder(open(), lyrelle::audioFileType::flac);
                                lyrelle::PCMBuffer buffer(decoder.processingFormat(), bufferFrames);
                                // Starts again each round; otherwise five rounds would add up to
                                // five times the file's frames.
                                decoded = 0;
                                while (decoder.read(buffer) > 0) {
                                    decoded += buffer.frameLength();
                                }
                            }));
    }
    // Written as a negation so that a NaN loudness fails too, which `analyzed <= -70` would let
    // through.
    if (decoded != std::int64_t(frames) || !(analyzed > -70)) {
        std::fputs("loudness: the file was not read whole\n", stderr);
        return 1;
    }
    lyrelle::bench::report("loudness analysis of a 5 min FLAC, vs decoding it", analysisMs, "ms", decodeMs,
                           "ratio <=", 1.3);
    return 0;
}
