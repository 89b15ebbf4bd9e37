// What a player that plays nothing costs: the engine with its PipeWire stream over a private daemon,
// once a track was paused for longer than the engine's idle delay (its stream paused), against the
// same engine whose output is disconnected (no daemon answers, so it has no stream). Also the cost
// of a stream kept running on silence (what a stopped player cost before the idle pause), the
// daemon's own share, and how soon a play after the idle pause sounds, against a play while the
// stream still runs.

#include "Audio/AudioEngine.hpp"
#include "Audio/LocalFileSource.hpp"
#include "BenchReport.hpp"
#include "Support/AudioFixtures.hpp"
#include "Support/PipeWireDaemon.hpp"
#include "Support/TempDir.hpp"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace {

using namespace lyrelle;
using namespace std::chrono_literals;

constexpr auto measured = 10s;
constexpr auto silentWindow = 4s; // shorter than the idle delay: the stream still runs throughout
constexpr auto settled = AudioEngine::outputIdleDelay + 1s;
constexpr int latencyRuns = 5;

double secondsOf(const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

double processCPUSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return secondsOf(usage.ru_utime) + secondsOf(usage.ru_stime);
}

// The private daemon's processes (pipewire and wireplumber): those started with its runtime folder.
std::vector<pid_t> daemonProcesses(const std::filesystem::path& runtimeDir) {
    const std::string marker = "XDG_RUNTIME_DIR=" + runtimeDir.string();
    std::vector<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::string command;
        std::getline(std::ifstream(entry.path() / "comm"), command);
        if (command != "pipewire" && command != "wireplumber") {
            continue;
        }
        std::ifstream environment(entry.path() / "environ");
        for (std::string variable; std::getline(environment, variable, '\0');) {
            if (variable == marker) {
                found.push_back(static_cast<pid_t>(std::stoi(name)));
                break;
            }
        }
    }
    return found;
}

// Time another process's threads spent on a CPU, in seconds (the scheduler's nanoseconds: the
// clock ticks of /proc/<pid>/stat are too coarse for an idle daemon).
double otherProcessCPUSeconds(pid_t pid) {
    double seconds = 0;
    std::error_code gone;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", gone)) {
        double nanoseconds = 0;
        std::ifstream(task.path() / "schedstat") >> nanoseconds;
        seconds += nanoseconds / 1e9;
    }
    return seconds;
}

struct Share {
    double process = 0; // percent of one core
    double daemon = 0;
};

double othersCPUSeconds(const std::vector<pid_t>& processes) {
    double seconds = 0;
    for (const pid_t pid : processes) {
        seconds += otherProcessCPUSeconds(pid);
    }
    return seconds;
}

// The CPU time this process and the daemon's processes spend over `window` of wall time.
Share cpuShare(std::chrono::seconds window, const std::vector<pid_t>& daemon) {
    const double processBefore = processCPUSeconds();
    const double daemonBefore = othersCPUSeconds(daemon);
    std::this_thread::sleep_for(window);
    const auto percent = [&](double spent) { return 100 * spent / static_cast<double>(window.count()); };
    return {percent(processCPUSeconds() - processBefore), percent(othersCPUSeconds(daemon) - daemonBefore)};
}

template <class Condition> bool waitFor(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(200us);
    }
    return true;
}

// A paused track started again: milliseconds from `play` until its position moves, which needs the
// output to pull audio.
double playLatency(AudioEngine& engine) {
    const double pausedAt = engine.status().position;
    const auto start = std::chrono::steady_clock::now();
    engine.play();
    if (!waitFor([&] { return engine.status().position > pausedAt; })) {
        return 0;
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

bool startPlaying(AudioEngine& engine, const test::AudioFixture& audio) {
    engine.load("idle", std::make_shared<LocalFileSource>(audio.path), audioFileType::flac, 0, 0, true);
    return waitFor([&] { return engine.status().position > 0.3; });
}

} // namespace

int main() {
    test::PipeWireDaemon daemon;
    if (!daemon.available()) {
        std::cerr << "no private PipeWire daemon: " << daemon.failure() << '\n';
        return 1;
    }
    const auto pipewire = daemonProcesses(daemon.runtimeDir());
    if (pipewire.size() != 2) {
        std::cerr << "the daemon's processes are not found\n";
        return 1;
    }
    const test::TempDir folder;
    const auto audio =
        test::makeAudioFixture(folder.path(), {test::FixtureFormat::flac16, 48000, 2, 48000 * 120});

    Share silent;
    Share idle;
    std::vector<double> running;
    std::vector<double> resumed;
    {
        AudioEngine engine;
        if (!startPlaying(engine, audio)) {
            std::cerr << "the track does not play\n";
            return 1;
        }
        for (int run = 0; run < latencyRuns; ++run) {
            engine.pause();
            std::this_thread::sleep_for(300ms);
            running.push_back(playLatency(engine));
        }
        engine.pause();
        silent = cpuShare(silentWindow, pipewire);
        std::this_thread::sleep_for(settled - silentWindow);
        idle = cpuShare(measured, pipewire);
        resumed.push_back(playLatency(engine));
        for (int run = 1; run < latencyRuns; ++run) {
            engine.pause();
            std::this_thread::sleep_for(settled);
            resumed.push_back(playLatency(engine));
        }
    }

    // The same engine with its output disconnected: no daemon answers in an empty runtime folder.
    Share disconnected;
    {
        const test::TempDir empty;
        const std::string runtime = std::getenv("XDG_RUNTIME_DIR");
        setenv("XDG_RUNTIME_DIR", empty.path().c_str(), 1);
        AudioEngine engine;
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        if (!startPlaying(engine, audio)) {
            std::cerr << "the track does not play on the silent output\n";
            return 1;
        }
        engine.pause();
        std::this_thread::sleep_for(settled);
        disconnected = cpuShare(measured, pipewire);
    }

    bench::report("idle engine, stream paused, vs output disconnected", idle.process, "% of a core",
                  disconnected.process, "ratio <=", 1.5);
    bench::report("idle engine, stream kept running on silence", silent.process, "% of a core",
                  disconnected.process, "report", 0);
    bench::report("daemon and session manager while the idle engine's stream is paused", idle.daemon,
                  "% of a core", disconnected.daemon, "report", 0);
    bench::report("daemon and session manager while the engine's stream runs on silence", silent.daemon,
                  "% of a core", disconnected.daemon, "report", 0);
    bench::report("play after the idle pause, until the position moves", bench::median(resumed), "ms",
                  bench::median(running), "<=", 100);
    return 0;
}
