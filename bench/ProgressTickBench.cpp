// The engine's progress tick, which runs twenty times a second while the engine lives: on an
// offline engine playing a 20 s track with the next one prepared and a 5 s crossfade set, once before
// the fade (the checks that decide whether it starts) and once in the middle of it (both decks'
// volumes moved along the curve). The fake clock holds still while ticks are timed, so the fade never
// ends. The reference is one lock and unlock of an uncontended recursive mutex, which every tick
// takes once.

#include "Audio/AudioEngine.hpp"
#include "Audio/LocalFileSource.hpp"
#include "BenchReport.hpp"
#include "Support/AudioFixtures.hpp"

#include <chrono>
#include <cstdio>
#include <mutex>

namespace {

using namespace lyrelle;
using namespace std::chrono_literals;

constexpr int ticks = 100'000;
constexpr int rounds = 5;
constexpr double rate = 44100;
constexpr std::uint32_t tickFrames = 2205; // 0.05 s

template <class Work> double microsecondsPerCall(Work work) {
    return bench::fastestMicrosecondsPerCall(ticks, rounds, work);
}

// Plays on as the real engine would: a tick's worth of audio, then the clock and the tick.
void playFor(AudioEngine& engine, FakeClock& clock, double seconds) {
    for (int tick = 0; tick < static_cast<int>(seconds / 0.05); ++tick) {
        while (!engine.isFed()) {
        }
        (void)engine.render(tickFrames);
        clock.advance(50ms);
        engine.runProgressTick();
    }
}

std::shared_ptr<ByteSource> sourceOf(const test::AudioFixture& audio) {
    return std::make_shared<LocalFileSource>(audio.path);
}

} // namespace

int main() {
    const auto& first = test::sharedAudioFixture({test::FixtureFormat::flac16, 44100, 2, 20 * 44100});
    const auto& second = test::sharedAudioFixture({test::FixtureFormat::flac16, 44100, 2, 10 * 44100});
    FakeClock clock;
    AudioEngine engine(AudioEngine::AudioFormat{rate}, clock);
    EngineSettings settings;
    settings.crossfade = 5;
    engine.apply(settings);
    engine.load("a", sourceOf(first), audioFileType::flac, 0, 0, true);
    engine.prepareNext("b", sourceOf(second), audioFileType::flac, 0);
    playFor(engine, clock, 1);
    if (!engine.status().hasNextPrepared) {
        std::fputs("the next track was not prepared\n", stderr);
        return 1;
    }

    std::recursive_mutex mutex;
    const double lockPair = microsecondsPerCall([&] {
        mutex.lock();
        mutex.unlock();
    });
    const double beforeFade = microsecondsPerCall([&] { engine.runProgressTick(); });
    bench::report("tick, next prepared, before the fade", beforeFade, "us", lockPair, "<=", 50);

    playFor(engine, clock, 16); // 2 s into the 5 s fade
    const EngineStatus status = engine.status();
    if (status.token != "a" || status.hasNextPrepared) {
        std::fputs("the crossfade is not under way\n", stderr);
        return 1;
    }
    const double midFade = microsecondsPerCall([&] { engine.runProgressTick(); });
    bench::report("tick in the middle of a crossfade", midFade, "us", lockPair, "<=", 50);
}
