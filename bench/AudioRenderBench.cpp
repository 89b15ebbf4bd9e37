// The render path against real time: the whole graph (two decks in a crossfade with per-sample
// ramps, the ten-band equaliser, the main volume) rendered offline, then the time of single 256-frame
// quanta, then a deck's decode plus 44.1 -> 48 kHz resampling.
#include "Audio/AudioDecoder.hpp"
#include "Audio/DeckResampler.hpp"
#include "Audio/LocalFileSource.hpp"
#include "Audio/Renderer.hpp"
#include "BenchReport.hpp"
#include "Support/TempDir.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <vector>

using namespace lyrelle;

namespace {

constexpr double rate = 48000;
constexpr std::uint32_t quantum = 256;
constexpr std::uint32_t bufferFrames = 12000; // 250 ms

double cpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

std::unique_ptr<ScheduledBuffer> noiseBuffer(std::uint32_t seed) {
    auto buffer = std::make_unique<ScheduledBuffer>();
    buffer->frames = bufferFrames;
    buffer->trackFrames = bufferFrames;
    buffer->left.resize(bufferFrames);
    buffer->right.resize(bufferFrames);
    for (std::uint32_t i = 0; i < bufferFrames; ++i) {
        seed = seed * 1664525U + 1013904223U;
        buffer->left[i] = static_cast<float>(seed >> 8) / 16777216.0F - 0.5F;
        buffer->right[i] = -buffer->left[i];
    }
    return buffer;
}

// Both decks playing with eight buffers each, the equaliser on with every band in use.
void prepareGraph(Renderer& renderer) {
    EqualiserSettings settings;
    settings.bypassed = false;
    settings.globalGainDB = -3;
    for (std::size_t band = 0; band < settings.bandGainsDB.size(); ++band) {
        settings.bandGainsDB[band] = band % 2 == 0 ? 6.0F : -4.0F;
    }
    renderer.configureEqualiser(settings);
    renderer.setMainVolume(0.8F);
    for (std::size_t deck = 0; deck < 2; ++deck) {
        for (std::uint32_t i = 0; i < 8; ++i) {
            renderer.deck(deck).schedule(noiseBuffer(i * 7 + static_cast<std::uint32_t>(deck)));
        }
        renderer.deck(deck).play();
    }
}

// Reschedules returned buffers, as a decode thread would, and moves the crossfade on.
void feed(Renderer& renderer, double progress) {
    const auto p = static_cast<float>(std::clamp(progress, 0.0, 1.0));
    renderer.deck(0).setVolume(std::cos(p * 1.5707964F));
    renderer.deck(1).setVolume(std::sin(p * 1.5707964F));
    for (std::size_t deck = 0; deck < 2; ++deck) {
        while (auto buffer = renderer.deck(deck).takeCompletion()) {
            buffer->completion = ScheduledBuffer::Completion::consumed;
            renderer.deck(deck).schedule(std::move(buffer));
        }
    }
}

void renderSpeed() {
    Renderer renderer(rate);
    prepareGraph(renderer);
    std::vector<float> left(quantum);
    std::vector<float> right(quantum);
    const auto total = static_cast<std::uint32_t>(60 * rate);
    double spent = 0;
    for (std::uint32_t done = 0; done < total; done += quantum) {
        feed(renderer, std::fmod(done / rate, 10.0) / 10.0);
        const double before = cpuSeconds();
        renderer.render(left.data(), right.data(), quantum);
        spent += cpuSeconds() - before;
    }
    bench::report("render 60 s, two decks, EQ and ramps", 60.0 / spent, "x real time", 1.0, ">=", 50);
}

void quantumJitter() {
    Renderer renderer(rate);
    prepareGraph(renderer);
    std::vector<float> left(quantum);
    std::vector<float> right(quantum);
    std::vector<double> times;
    times.reserve(100000);
    for (int i = 0; i < 100000; ++i) {
        feed(renderer, std::fmod(i * quantum / rate, 10.0) / 10.0);
        const auto before = std::chrono::steady_clock::now();
        renderer.render(left.data(), right.data(), quantum);
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count());
    }
    std::sort(times.begin(), times.end());
    const double period = quantum / rate * 1000.0;
    bench::report("render quantum of 256 frames, 99.9th percentile", times[times.size() * 999 / 1000], "ms",
                  period, "<=", 0.1 * period);
}

void decodeAndResample() {
    const test::TempDir folder;
    const auto file = folder / "44k.flac";
    const std::string command =
        "sox -q -n -r 44100 -c 2 -b 16 '" + file.string() + "' synth 60 pinknoise vol 0.5 2>/dev/null";
    if (std::system(command.c_str()) != 0) {
        bench::report("decode + resample 44.1 -> 48 kHz (sox missing)", 0, "x real time", 1.0, ">=", 100);
        return;
    }
    AudioDecoder decoder(std::make_shared<LocalFileSource>(file), 0);
    DeckResampler resampler;
    PCMBuffer buffer(decoder.processingFormat(), 11025);
    const double before = cpuSeconds();
    resampler.prepare(decoder.processingFormat(), rate, 1);
    while (decoder.read(buffer) > 0) {
        resampler.convert(buffer);
    }
    resampler.drain();
    const double spent = cpuSeconds() - before;
    bench::report("decode + resample 44.1 -> 48 kHz", 60.0 / spent, "x real time", 1.0, ">=", 100);
}

} // namespace

int main() {
    renderSpeed();
    quantumJitter();
    decodeAndResample();
    return 0;
}
