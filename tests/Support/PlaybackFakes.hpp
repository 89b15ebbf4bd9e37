#pragma once

#include "Audio/PlaybackController.hpp"
#include "Audio/PlaybackEngine.hpp"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace lyrelle::test {

// A source that plays nothing and remembers being cancelled.
class InertSource : public ByteSource {
public:
    std::int64_t length() const override { return 0; }
    bool isLocal() const override { return true; }
    double bufferedFraction() const override { return 1; }
    std::int64_t read(std::int64_t, std::uint8_t*, std::int64_t) override { return 0; }
    void interruptReads() override {}
    void resumeReads() override {}
    void cancel() override { cancelled = true; }

    bool cancelled = false;
};

// An engine that records what it is asked and answers what the test sets. Like the real one, it wants
// sound after `play` and after a load with autoplay, and none after `pause`, `stop` or a load without.
class ScriptedEngine : public PlaybackEngine {
public:
    struct Load {
        std::string token;
        std::shared_ptr<ByteSource> source;
        float gainDB = 0;
        double startAt = 0;
        bool autoplay = false;
    };

    ChangeStream<EngineEvent>::Subscription events() override { return stream.subscribe(eventsKept); }
    void load(const std::string& token, std::shared_ptr<ByteSource> source, AudioFileTypeID, float gainDB,
              double startAt, bool autoplay) override {
        loads.push_back({token, std::move(source), gainDB, startAt, autoplay});
        wantPlaying = autoplay;
    }
    void prepareNext(const std::string& token, std::shared_ptr<ByteSource> source, AudioFileTypeID,
                     float gainDB) override {
        prepared.push_back({token, std::move(source), gainDB, 0});
    }
    void cancelNext() override { ++cancelNextCalls; }
    void dropNext() override { ++dropNextCalls; }
    void play() override {
        ++playCalls;
        wantPlaying = true;
    }
    void pause() override {
        ++pauseCalls;
        wantPlaying = false;
    }
    void stop() override {
        ++stopCalls;
        wantPlaying = false;
    }
    void seek(double seconds) override { seeks.push_back(seconds); }
    EngineStatus status() override {
        ++statusCalls;
        EngineStatus status = currentStatus;
        status.isPlaying = wantPlaying;
        return status;
    }
    double outputSampleRate() const override { return rate; }
    void apply(const EngineSettings& settings) override { applied.push_back(settings); }

    // Forgets what was asked so far.
    void forget() {
        loads.clear(), prepared.clear(), seeks.clear(), applied.clear();
        cancelNextCalls = dropNextCalls = playCalls = pauseCalls = stopCalls = statusCalls = 0;
        wantPlaying = false;
    }

    static constexpr std::size_t eventsKept = 64;
    ChangeStream<EngineEvent> stream;
    std::vector<Load> loads;
    std::vector<Load> prepared;
    std::vector<double> seeks;
    std::vector<EngineSettings> applied;
    int cancelNextCalls = 0;
    int dropNextCalls = 0;
    bool wantPlaying = false;
    int playCalls = 0;
    int pauseCalls = 0;
    int stopCalls = 0;
    int statusCalls = 0;
    EngineStatus currentStatus;
    double rate = 0;
};

// A resolver whose requests wait until the test completes them, in any order.
class ManualResolver {
public:
    struct Request {
        Track track;
        std::function<void(PlaybackController::Resolution)> completion;
    };

    PlaybackController::Resolver function() {
        return [this](const Track& track, std::function<void(PlaybackController::Resolution)> completion) {
            requests.push_back({track, std::move(completion)});
        };
    }

    // Makes `player` resolve its tracks here, every track available offline and the server online.
    void serve(PlaybackController& player) {
        player.configure(
            function(), [](const Track&) { return true; }, [] { return true; });
    }

    // Completes request `index` (counted among those still waiting) with a fresh source, returned.
    std::shared_ptr<InertSource> succeed(std::size_t index = 0, SourceKind kind = SourceKind::stream,
                                         bool isRendition = false);
    void fail(std::size_t index, std::exception_ptr error);
    std::size_t waiting() const { return requests.size(); }

    std::vector<Request> requests;
};

} // namespace lyrelle::test
