#pragma once

#include "Audio/AudioFileType.hpp"
#include "Audio/ByteSource.hpp"
#include "Audio/EngineSettings.hpp"
#include "Audio/EngineStatus.hpp"
#include "Audio/PCMBuffer.hpp"
#include "Audio/PlaybackEngine.hpp"
#include "Audio/RealtimeScope.hpp"
#include "Base/ChangeStream.hpp"
#include "Base/Clock.hpp"
#include "Platform/RateRequester.hpp"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace lyrelle {

class AudioDecoder;
class AudioOutput;
class Renderer;
class SerialQueue;
struct Deck;

// The player: two decks ("a" and "b") feeding one graph (decks -> pre-mix -> equaliser -> main
// volume -> output). The active deck is heard and reported; the idle deck prepares the next track.
// With an offline format the engine renders into memory on request (`render`) instead of to the
// output stream.
//
// Threading: every public member may be called from any thread and returns at once, except `isFed`
// (up to about 0.3 s). One recursive lock guards the engine and both decks; it is never held across a
// decoder open, read or seek, nor across a wait on the network, and the render path never takes it.
// Opening, decoding and seeking run on each deck's serial queue ("lyrelle.audio.decode.a"/".b"),
// buffer completions on "lyrelle.audio.callbacks", the progress timer on "lyrelle.audio.timer".
// Events are published in the order of the state changes that cause them; each subscriber keeps
// the newest 64 it has not read.
//
// Transitions: with no crossfade (or in direct mode) the prepared track starts on the output frame
// right after the current one's last frame, inside the renderer. With a crossfade the progress timer
// starts the prepared track early and moves both decks along an equal-power curve timed by the clock.
// An incoming track that fails, is dropped or meets a reconnect before the hand-over is let go: the
// current track plays on at full volume and ends as if nothing had been prepared.
class AudioEngine final : public PlaybackEngine, public RateRequester {
public:
    static constexpr std::size_t eventsKept = 64;
    static constexpr std::uint32_t maxRenderFrames = 4096;
    // The output stream is paused once nothing has been meant to sound for this long (stopped,
    // paused, ended or failed), so that the device can sleep; the next play starts it again.
    static constexpr std::chrono::seconds outputIdleDelay{5};

    struct AudioFormat {
        double sampleRate = 44100;
    };

    // Without an offline format, plays to the PipeWire stream (or a silent output without a daemon).
    // `clock` times crossfades and the idle output's pause, and must outlive the engine.
    explicit AudioEngine(std::optional<AudioFormat> offlineFormat = std::nullopt,
                         const Clock& clock = Clock::system());
    ~AudioEngine();
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    void apply(const EngineSettings& settings) override;
    EngineSettings currentSettings() const;
    void setOutputMuted(bool muted);
    double outputSampleRate() const override;
    bool isReconnecting() const;
    ChangeStream<EngineEvent>::Subscription events() override;

    // Loads a track into the active deck; `ready` or `failed` with the token follows.
    void load(const std::string& token, std::shared_ptr<ByteSource> source, AudioFileTypeID typeHint,
              float gainDB, double startAt, bool autoplay) override;
    // Prepares the track that follows on the idle deck; no event, a failure only clears the deck.
    void prepareNext(const std::string& token, std::shared_ptr<ByteSource> source, AudioFileTypeID typeHint,
                     float gainDB) override;
    void cancelNext() override;
    void dropNext() override;
    std::optional<std::string> preparedToken() const;
    void play() override;
    void pause() override;
    void stop() override;
    void seek(double seconds) override;
    EngineStatus status() override;
    // True when every deck with a track has its audio queued (for callers that render step by step).
    bool isFed();
    // Offline mode only: the next `frames` frames, rendered in steps of at most maxRenderFrames.
    std::optional<PCMBuffer> render(std::uint32_t frames);
    // Offline mode has no progress timer: callers rendering step by step run its work here.
    void runProgressTick();
    // For tests: the next end-of-data completion of the active deck is held back, as if lost, until
    // `deliverHeldEndCompletion` hands it to the engine late.
    void holdNextEndCompletion();
    void deliverHeldEndCompletion();

    // Moves the sound to the output device with this id (AudioOutputManager's), then reconnects the
    // graph whatever the outcome; false offline or when the device could not be chosen.
    bool setOutputDevice(std::uint32_t deviceID);
    // Asks the device that plays our stream to run at `rate`; false offline or when it does not follow
    // within a second. Blocks for that long at most; takes no engine lock meanwhile.
    bool requestSampleRate(double rate) override;

    // Reconnects the graph after the output's format, state or device changed: the prepared track
    // is dropped and the active one restarts where it was. Called by the output; no lock held.
    void handleConfigurationChange();

private:
    using Lock = std::unique_lock<RealtimeCheckedMutex<std::recursive_mutex>>;

    Deck& activeDeck() { return *decks_[activeIndex_]; }
    Deck& idleDeck() { return *decks_[1 - activeIndex_]; }
    double outputRate() const;
    double graphRate() const;
    void connectGraph();
    void applyMainVolume();
    void startOutputIfNeeded();
    void pauseOutputIfIdle();
    void resetDeck(Deck& deck);
    void stopDeckPlayer(Deck& deck);
    void fillDeck(Deck& deck, const std::string& token, std::shared_ptr<ByteSource> source,
                  AudioFileTypeID typeHint, float gainDB, double startAt);
    void emit(EngineEvent event);
    void failCurrent(Deck& deck, const std::exception_ptr& error);
    void failDeck(Deck& deck, const std::exception_ptr& error);
    void abandonTransition();
    void dropIdleDeck();
    void seekDeck(Deck& deck, double seconds);
    double deckPosition(Deck& deck);

    void openDeck(Deck& deck, std::uint64_t generation, double startAt, bool asCurrent);
    std::shared_ptr<AudioDecoder> openAt(Deck& deck, const std::shared_ptr<ByteSource>& source,
                                         std::shared_ptr<AudioDecoder> decoder, std::int64_t targetFrame);
    void schedulePump(Deck& deck);
    void pump(Deck& deck, std::uint64_t generation);
    struct Repositioned {
        std::shared_ptr<AudioDecoder> previous;
        std::shared_ptr<AudioDecoder> positioned;
    };
    std::optional<Repositioned> reposition(Deck& deck, std::uint64_t generation, std::int64_t frame,
                                           std::string_view failureLog);
    void restartOnQueue(Deck& deck, std::uint64_t generation, std::int64_t frame, double position);
    void seekOnQueue(Deck& deck, std::uint64_t generation, std::int64_t frame);
    void drainCompletions();
    bool heldBack(Deck& deck, std::uint64_t generation);
    void bufferConsumed(Deck& deck, std::uint64_t generation);
    void deckEnded(Deck& deck, std::uint64_t generation);
    void startTimer();
    void tick();
    void progress();
    void checkEnded();
    void checkHandOver();
    void scheduleGaplessStart();
    void completeTransition();
    void startFadeIfDue();
    void advanceFade();

    mutable RealtimeCheckedMutex<std::recursive_mutex> lock_;
    const std::optional<AudioFormat> offlineFormat_;
    std::unique_ptr<Renderer> renderer_;
    std::unique_ptr<AudioOutput> output_;
    std::array<std::unique_ptr<Deck>, 2> decks_;
    std::size_t activeIndex_ = 0;
    EngineSettings settings_;
    std::array<float, EqualiserSettings::bandCount> bandGains_{};
    bool wantPlaying_ = false;
    // Set while the idle deck has been started as the incoming track (track transitions).
    bool transitioning_ = false;
    struct Fade {
        Clock::SteadyTime start;
        double seconds = 0;
    };
    // The crossfade under way, if the transition is one.
    std::optional<Fade> fade_;
    const Clock& clock_;
    struct HeldEnd {
        std::size_t deck;
        std::uint64_t generation;
    };
    bool holdNextEnd_ = false;
    std::optional<HeldEnd> heldEnd_;
    bool outputMuted_ = false;
    // When a track was last meant to sound: every start of the output, and every tick that saw one
    // while the output ran.
    Clock::SteadyTime lastSoundWanted_{};
    bool timerStarted_ = false;
    bool closing_ = false; // the destructor runs: the timer stops re-arming
    ChangeStream<EngineEvent> events_;
    std::unique_ptr<SerialQueue> timerQueue_;
    std::unique_ptr<SerialQueue> callbackQueue_;
    std::atomic<bool> drainPosted_ = false;
    std::jthread completionWaker_;
};

} // namespace lyrelle
