#pragma once

#include "Audio/AudioQueue.hpp"
#include "Audio/DecoderInfo.hpp"
#include "Audio/EngineSettings.hpp"
#include "Audio/EngineStatus.hpp"
#include "Audio/PlaybackSnapshot.hpp"
#include "Audio/ResolvedSource.hpp"
#include "Audio/SourceKind.hpp"
#include "Base/Clock.hpp"
#include "Library/Track.hpp"

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace lyrelle {

class Executor;
class PlaybackEngine;
class SerialQueue;

// The observable properties, named for change callbacks.
enum class PlaybackProperty {
    queue,
    isPlaying,
    isBuffering,
    position,
    duration,
    bufferedFraction,
    info,
    sourceKind,
    isRendition,
    outputSampleRate,
    message,
    settings,
    revision,
};

// The one object through which the application plays music: it owns the play queue, turns
// commands into queue edits and engine calls, resolves each queue item to a source, keeps the
// engine's idle deck loaded with the item that follows, follows the engine's events and status,
// and reports plays.
//
// Threading: confined to the thread of the executor it is given. Commands, observers, hooks and the
// three library functions are called there. The resolver returns at once and may complete from any
// thread; its result is posted back to the executor. `start` adds a thread that carries engine
// events to the executor and a serial queue ("lyrelle.playback.poll") that posts the status poll
// every 200 ms. The executor must outlive the controller and every resolution still running; work
// that reaches the executor after the controller is gone does nothing but cancel its source.
class PlaybackController {
public:
    // A resolved source, or the error (PlaybackError, APIError, SourceError, ...) that prevented it.
    using Resolution = std::variant<ResolvedSource, std::exception_ptr>;
    using Resolver = std::function<void(const Track&, std::function<void(Resolution)>)>;
    using OfflineCheck = std::function<bool(const Track&)>;
    using OnlineCheck = std::function<bool()>;
    using PlayedHook =
        std::function<void(const Track&, std::int64_t listenedMs, bool completed, SourceKind kind)>;
    using Observer = std::function<void(PlaybackProperty)>;

    static constexpr std::chrono::milliseconds pollInterval{200};
    static constexpr std::int64_t failureLimit = 25;

    // `random` drives shuffling and the random start; by default a generator seeded by the system.
    PlaybackController(Executor& executor, PlaybackEngine& engine, const Clock& clock, Resolver resolver,
                       OfflineCheck isAvailableOffline, OnlineCheck isOnline,
                       AudioQueue::RandomSource random = {});
    ~PlaybackController();
    PlaybackController(const PlaybackController&) = delete;
    PlaybackController& operator=(const PlaybackController&) = delete;

    // Subscribes to the engine's events and starts the event and poll tasks.
    void start();
    void configure(Resolver resolver, OfflineCheck isAvailableOffline, OnlineCheck isOnline);
    void setOnPlayed(PlayedHook hook) { onPlayed_ = std::move(hook); }
    void setOnTrackChanged(std::function<void()> hook) { onTrackChanged_ = std::move(hook); }
    // Called after each property change; assigning an equal value calls nothing, editing the queue
    // in place always calls.
    void observe(Observer observer) { observers_.push_back(std::move(observer)); }

    const AudioQueue& queue() const { return queue_; }
    bool isPlaying() const { return isPlaying_; }
    bool isBuffering() const { return isBuffering_; }
    double position() const { return position_; }
    double duration() const { return duration_; }
    double bufferedFraction() const { return bufferedFraction_; }
    const std::optional<DecoderInfo>& info() const { return info_; }
    std::optional<SourceKind> sourceKind() const { return sourceKind_; }
    bool isRendition() const { return isRendition_; }
    double outputSampleRate() const { return outputSampleRate_; }
    const std::optional<std::string>& message() const { return message_; }
    const EngineSettings& settings() const { return settings_; }
    std::int64_t revision() const { return revision_; }

    const QueueItem* current() const { return queue_.current(); }
    const Track* currentTrack() const;

    // Commands. None fails; one that cannot apply does nothing.
    void play(const std::vector<Track>& tracks, std::int64_t start, std::optional<bool> shuffle);
    void playNext(const std::vector<Track>& tracks);
    void addToQueue(const std::vector<Track>& tracks);
    void removeFromQueue(const std::string& itemID);
    void moveInQueue(std::int64_t from, std::int64_t to);
    void clearUpcoming();
    void jump(const std::string& itemID);
    void setShuffle(bool on);
    void toggleShuffle();
    void setRepeat(RepeatMode mode);
    void cycleRepeat();
    void refreshTracks(const std::vector<Track>& tracks);
    void togglePlay();
    void resume();
    void pause();
    void stop();
    // Stops and empties the queue, its modes back to off: nothing of what played is left to show or
    // save (the account it came from has gone).
    void clear();
    void next();
    void previous();
    void seek(double seconds);
    void skip(double seconds);
    void apply(const EngineSettings& settings);
    void setVolume(double volume);
    PlaybackSnapshot snapshot() const;
    // Rebuilds the queue from `tracks` (found for the snapshot's ids, in order) without playing. A
    // shuffled queue was saved in its shuffled order: it keeps that order and its shuffle flag.
    void restore(const PlaybackSnapshot& snapshot, const std::vector<Track>& tracks);

    // Driven by the tasks that `start` begins; public so that tests can drive them step by step.
    void handleEvent(const EngineEvent& event);
    void poll();

private:
    // What the controller knows of a load or preparation it handed to the engine.
    struct Loaded {
        std::string itemID;
        std::optional<SourceKind> kind;
        bool isRendition = false;
        // Handed to the engine's idle deck and not dropped since: the engine may start it.
        bool handedAsNext = false;
    };

    void loadCurrent(double start);
    void prepareFollowUp();
    std::optional<std::int64_t> nextPlayableIndex(bool automatic) const;
    void handleFailure(const std::string& text);
    void moveOnAfterEnd(bool enginePlaysOn);
    bool isResolving() const { return resolvingGeneration_ == loadGeneration_; }
    void closePlayRecord(bool completed);
    void unload();
    void resolve(const Track& track, std::function<void(Resolution)> completion);
    void startItem(std::int64_t position);
    void queueEdited(bool prepare);

    void handle(const engineEvent::Ready& event);
    void handle(const engineEvent::Advanced& event);
    void handle(const engineEvent::Finished& event);
    void handle(const engineEvent::Failed& event);
    void handle(const engineEvent::OutputChanged& event);

    template <class T> void assign(T& field, T value, PlaybackProperty property) {
        if (field == value) {
            return;
        }
        field = std::move(value);
        notify(property);
    }
    void notify(PlaybackProperty property);
    void bumpRevision();
    void trackChanged();
    double catalogueDuration() const;

    Executor& executor_;
    PlaybackEngine& engine_;
    const Clock& clock_;
    Resolver resolver_;
    OfflineCheck isAvailableOffline_;
    OnlineCheck isOnline_;
    PlayedHook onPlayed_;
    std::function<void()> onTrackChanged_;
    std::vector<Observer> observers_;
    std::shared_ptr<AudioQueue::RandomSource> random_;

    AudioQueue queue_;
    bool isPlaying_ = false;
    bool isBuffering_ = false;
    double position_ = 0;
    double duration_ = 0;
    double bufferedFraction_ = 0;
    std::optional<DecoderInfo> info_;
    std::optional<SourceKind> sourceKind_;
    bool isRendition_ = false;
    double outputSampleRate_ = 0;
    std::optional<std::string> message_;
    EngineSettings settings_;
    std::int64_t revision_ = 0;

    // Every token handed to the engine since the current track was loaded; the engine may still
    // advance to any prepared one of them, even after a later preparation replaced it.
    std::map<std::string, Loaded> tokens_;
    std::optional<std::string> currentToken_;
    // The load generation whose track is being resolved; while it is the current one, the engine has
    // not been handed the current track yet.
    std::optional<std::uint64_t> resolvingGeneration_;
    std::optional<std::string> preparedToken_;
    std::uint64_t loadGeneration_ = 0;
    // Grows with every preparation and load, so that only the newest preparation reaches the engine.
    std::uint64_t preparation_ = 0;
    Clock::SteadyTime::duration listened_{};
    Clock::SteadyTime lastPoll_;
    std::int64_t consecutiveFailures_ = 0;

    // Work posted to the executor holds this weakly and does nothing once it is gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    // Last, so that they stop before the state they post work for goes away.
    std::unique_ptr<SerialQueue> pollQueue_;
    std::jthread eventTask_;
};

} // namespace lyrelle
