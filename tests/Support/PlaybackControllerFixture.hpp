/*
 * Drives a PlaybackController by hand, one step at a time. A resolution stays in the resolver
 * until resolveNext or failNext completes it and runs the executor; ready then reports the engine
 * event, and listen moves the clock and polls. The controller's callbacks write to played,
 * trackChanges and notifications, where tests read the outcome. Tokens are taken from the loads
 * the scripted engine recorded, so that events and status refer to what the controller asked for.
 */
#pragma once

#include "Audio/PlaybackController.hpp"
#include "Base/Clock.hpp"
#include "Base/Executor.hpp"
#include "Support/PlaybackFakes.hpp"

#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace lyrelle::test {

// A controller over a scripted engine, a manual resolver, a manual executor and a fake clock.
class PlaybackControllerFixture : public testing::Test {
protected:
    struct Played {
        std::string trackID;
        std::int64_t listenedMs = 0;
        bool completed = false;
        SourceKind kind = SourceKind::stream;
        bool operator==(const Played&) const = default;
        friend void PrintTo(const Played& p, std::ostream* out) {
            *out << p.trackID << " " << p.listenedMs << " ms " << (p.completed ? "completed " : "left ")
                 << text(p.kind);
        }
    };

    PlaybackControllerFixture() { rebuild(); }

    // Starts over with a new controller. The old one goes first, then its waiting requests and
    // pending work, and only then are the counters reset, so that leftovers are not counted for
    // the new one. The generator copies seed here, so a changed seed needs a rebuild, while online
    // and availableOffline are read at each question. The clock and the engine's currentStatus
    // keep their values.
    void rebuild() {
        controller.reset();
        engine.forget();
        resolver.requests.clear();
        executor.runPending();
        played.clear();
        trackChanges = 0;
        notifications.clear();
        controller = std::make_unique<PlaybackController>(
            executor, engine, clock, resolver.function(),
            [this](const Track& track) { return availableOffline.contains(track.id); },
            [this] { return online; }, [generator = std::mt19937_64(seed)]() mutable { return generator(); });
        controller->setOnPlayed([this](const Track& track, std::int64_t ms, bool completed, SourceKind kind) {
            played.push_back({track.id, ms, completed, kind});
        });
        controller->setOnTrackChanged([this] { ++trackChanges; });
        controller->observe([this](PlaybackProperty property) { ++notifications[property]; });
    }

    // Tracks "t0", "t1", ... of the given catalogue duration.
    static std::vector<Track> tracks(int count, std::int64_t durationMs = 200'000) {
        std::vector<Track> made;
        for (int i = 0; i < count; ++i) {
            Track track;
            track.id = "t" + std::to_string(i);
            track.durationMs = durationMs;
            made.push_back(track);
        }
        return made;
    }

    static DecoderInfo info(double seconds) {
        // The length is in frames: 200 seconds give 8,820,000.
        return DecoderInfo{44100, 2, 16, static_cast<std::int64_t>(seconds * 44100), "flac"};
    }

    // Completes the oldest waiting resolution and delivers it.
    std::shared_ptr<InertSource> resolveNext(SourceKind kind = SourceKind::stream) {
        // Index 0 is the oldest, since requests are appended and leave the list when completed.
        // With none waiting, at() throws.
        auto source = resolver.succeed(0, kind);
        executor.runPending();
        return source;
    }

    void failNext(std::exception_ptr error) {
        resolver.fail(0, std::move(error));
        executor.runPending();
    }

    // Needs at least one recorded load, so call it only after a resolution has led to one.
    std::string currentToken() const { return engine.loads.back().token; }
    std::string preparedToken() const { return engine.prepared.back().token; }
    std::string currentTrackID() const {
        return controller->currentTrack() ? controller->currentTrack()->id : "";
    }

    // Plays `list` from `start`: the load resolves and the engine reports the track ready, which asks
    // for the follow-up (left waiting).
    void startPlaying(const std::vector<Track>& list, std::int64_t start = 0) {
        controller->play(list, start, false);
        resolveNext();
        ready();
    }

    void ready(double seconds = 200) {
        controller->handleEvent(engineEvent::Ready{currentToken(), info(seconds)});
        executor.runPending();
    }

    // The engine plays the current token from `position`, not buffering.
    void engineAt(double position, std::optional<std::string> token = std::nullopt) {
        // Pass preparedToken() to show the engine already on the follow-up. Whether it is playing
        // is not set here: status() overwrites that with wantPlaying.
        engine.currentStatus.token = token ? token : std::optional(currentToken());
        engine.currentStatus.position = position;
        engine.currentStatus.info = info(200);
        engine.currentStatus.isBuffering = false;
    }

    // Time passes while polls run every 0.2 s.
    void listen(double seconds) {
        // Rounded, not cut: 0.6 / 0.2 comes out just under 3 in floating point and would lose a
        // step. Only the clock moves; the engine's position stays where engineAt put it.
        const int steps = static_cast<int>(std::lround(seconds / 0.2));
        for (int i = 0; i < steps; ++i) {
            clock.advance(std::chrono::milliseconds(200));
            controller->poll();
        }
    }

    std::uint64_t seed = 7;
    bool online = true;
    std::set<std::string> availableOffline;
    ManualExecutor executor;
    ScriptedEngine engine;
    FakeClock clock;
    ManualResolver resolver;
    std::vector<Played> played;
    int trackChanges = 0;
    std::map<PlaybackProperty, int> notifications;
    // Declared last so that it is destroyed first, while the engine, executor and flags its
    // callbacks use still exist.
    std::unique_ptr<PlaybackController> controller;
};

} // namespace lyrelle::test
