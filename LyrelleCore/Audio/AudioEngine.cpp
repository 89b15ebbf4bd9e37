#include "Audio/AudioEngine.hpp"

#include "Audio/AudioDecoder.hpp"
#include "Audio/DeckResampler.hpp"
#include "Audio/FLACIndex.hpp"
#include "Audio/FLACSliceSource.hpp"
#include "Audio/PlaybackFailure.hpp"
#include "Audio/Renderer.hpp"
#include "Audio/SourceError.hpp"
#include "Base/Log.hpp"
#include "Base/SerialQueue.hpp"
#include "Platform/AudioOutput.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace lyrelle {

using namespace std::chrono_literals;

namespace {

constexpr double bufferSeconds = 0.25;
constexpr int pendingLimit = 7;     // decoding goes on while at most this many buffers are queued
constexpr int resumeThreshold = 2;  // a stalled deck plays again above this many
constexpr double seekMargin = 0.05; // the latest seek target is this far before the end
constexpr double flacIndexSeconds = 5;
constexpr auto tickInterval = 50ms;
constexpr auto settleWait = 50ms;
constexpr double unknownRate = 44100;
constexpr double shortestFade = 0.05; // seconds; also the least time left for a fade to start

float clampedDB(float gain) {
    return std::clamp(gain, -12.0F, 12.0F);
}

bool endsPumpSilently(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const SourceError& sourceError) {
        return sourceError.errorCase() == SourceError::Case::interrupted ||
               sourceError.errorCase() == SourceError::Case::cancelled;
    } catch (...) {
        return false;
    }
}

} // namespace

// One deck; every field is guarded by the engine's lock, except `resampler`, which only the deck's
// queue uses.
struct Deck {
    Deck(std::size_t index, DeckPlayer& player)
        : index(index), player(player),
          queue(std::make_unique<SerialQueue>(std::string("lyrelle.audio.decode.") +
                                              (index == 0 ? "a" : "b"))) {}

    std::size_t index;
    DeckPlayer& player;
    std::unique_ptr<SerialQueue> queue;
    std::shared_ptr<AudioDecoder> decoder;
    std::shared_ptr<ByteSource> source;
    std::optional<std::string> token;
    std::uint64_t generation = 0;
    std::int64_t baseFrame = 0;
    std::int64_t scheduledFrames = 0;
    int pending = 0;
    bool eof = false;
    bool loading = false;
    bool stalled = false;
    bool started = false;
    // Decoding failed; the deck waits for the caller to load something else.
    bool failed = false;
    float gain = 1.0F;
    double lastPosition = 0;
    // A seek that came while the track was still opening, applied once it is open.
    std::optional<double> seekWhenOpen;
    std::optional<std::uint64_t> endedGeneration;
    AudioFileTypeID typeHint = audioFileType::none;
    std::optional<FLACIndex> flac;
    bool flacChecked = false;
    DeckResampler resampler;

    double sampleRate() const { return decoder ? decoder->info().sampleRate : 0; }
    double duration() const { return decoder ? decoder->info().duration() : 0; }
};

AudioEngine::AudioEngine(std::optional<AudioFormat> offlineFormat, const Clock& clock)
    : offlineFormat_(offlineFormat),
      renderer_(std::make_unique<Renderer>(offlineFormat ? offlineFormat->sampleRate : unknownRate)),
      clock_(clock), timerQueue_(std::make_unique<SerialQueue>("lyrelle.audio.timer")),
      callbackQueue_(std::make_unique<SerialQueue>("lyrelle.audio.callbacks")) {
    for (std::size_t index = 0; index < decks_.size(); ++index) {
        decks_[index] = std::make_unique<Deck>(index, renderer_->deck(index));
    }
    if (!offlineFormat_) {
        // The output reports from its own thread; the change is handled on the callback queue so that
        // it never runs under the output's lock.
        output_ = makeAudioOutput(*renderer_,
                                  [this] { callbackQueue_->post([this] { handleConfigurationChange(); }); });
        completionWaker_ = std::jthread([this](std::stop_token stop) {
            while (!stop.stop_requested()) {
                if (renderer_->waitForCompletions(settleWait) && !drainPosted_.exchange(true)) {
                    callbackQueue_->post([this] { drainCompletions(); });
                }
            }
        });
    }
    const Lock lock(lock_);
    connectGraph();
    apply(settings_);
}

AudioEngine::~AudioEngine() {
    // Silence first, then the queues in the order they post to each other (callbacks post to the
    // decode queues), so that no task reaches a half-destroyed engine.
    if (completionWaker_.joinable()) {
        completionWaker_.request_stop();
        completionWaker_.join();
    }
    std::unique_ptr<AudioOutput> output;
    {
        const Lock lock(lock_);
        output = std::move(output_); // tasks still running see no output
        closing_ = true;
        for (auto& deck : decks_) {
            if (deck->source) {
                deck->source->cancel();
            }
        }
    }
    output.reset();
    timerQueue_.reset();
    callbackQueue_.reset();
    for (auto& deck : decks_) {
        deck->queue.reset();
    }
}

// MARK: settings and graph

double AudioEngine::outputRate() const {
    if (offlineFormat_) {
        return offlineFormat_->sampleRate;
    }
    return output_ ? output_->sampleRate() : 0;
}

double AudioEngine::graphRate() const {
    const double rate = outputRate();
    return rate > 0 ? rate : unknownRate;
}

void AudioEngine::connectGraph() {
    renderer_->setSampleRate(graphRate());
    applyMainVolume();
}

void AudioEngine::applyMainVolume() {
    // Clamped wherever the volume reaches the graph, also after a reconnect or an unmute.
    renderer_->setMainVolume(outputMuted_ ? 0.0F : std::clamp(settings_.volume, 0.0F, 1.0F));
}

void AudioEngine::apply(const EngineSettings& settings) {
    const Lock lock(lock_);
    settings_ = settings;
    applyMainVolume();
    const std::size_t given = std::min(settings.eqGains.size(), bandGains_.size());
    for (std::size_t band = 0; band < given; ++band) {
        bandGains_[band] = clampedDB(settings.eqGains[band]);
    }
    EqualiserSettings equaliser;
    equaliser.bypassed = !settings.eqEnabled || settings.directMode;
    equaliser.globalGainDB = equaliser.bypassed ? 0.0F : clampedDB(settings.preampDB);
    equaliser.bandGainsDB = bandGains_;
    renderer_->configureEqualiser(equaliser);
}

EngineSettings AudioEngine::currentSettings() const {
    const Lock lock(lock_);
    return settings_;
}

void AudioEngine::setOutputMuted(bool muted) {
    const Lock lock(lock_);
    outputMuted_ = muted;
    applyMainVolume();
}

double AudioEngine::outputSampleRate() const {
    const Lock lock(lock_);
    return outputRate();
}

bool AudioEngine::isReconnecting() const {
    // Players never reconnect here: each deck converts to the graph's format on its decode queue.
    return false;
}

void AudioEngine::startOutputIfNeeded() {
    if (output_) {
        lastSoundWanted_ = clock_.steadyNow(); // a track too short for the timer to see still counts
        output_->start();
    }
}

// Lock held. Measured on the timer's clock rather than by counting silent quanta, so that a short
// pause or the gap before the next track never reaches the delay, and tests can step it.
void AudioEngine::pauseOutputIfIdle() {
    if (!output_ || !output_->isRunning()) {
        return;
    }
    const Deck& deck = activeDeck();
    const bool soundWanted = wantPlaying_ && (deck.decoder || deck.loading) && !deck.failed;
    const auto now = clock_.steadyNow();
    if (soundWanted) {
        lastSoundWanted_ = now;
    } else if (now - lastSoundWanted_ >= outputIdleDelay) {
        output_->pause();
    }
}

ChangeStream<EngineEvent>::Subscription AudioEngine::events() {
    return events_.subscribe(eventsKept);
}

void AudioEngine::emit(EngineEvent event) {
    // Publishing only queues the event for each subscriber and never waits for one, so it happens
    // under the lock: events then reach subscribers in the order of the changes that caused them.
    const Lock lock(lock_);
    events_.publish(event);
}

// MARK: decks

void AudioEngine::stopDeckPlayer(Deck& deck) {
    ++deck.generation;
    deck.player.stop(deck.generation);
    deck.pending = 0;
    deck.scheduledFrames = 0;
    deck.eof = false;
    deck.stalled = false;
    deck.started = false;
}

void AudioEngine::resetDeck(Deck& deck) {
    stopDeckPlayer(deck);
    if (deck.source) {
        deck.source->cancel();
    }
    deck.source.reset();
    deck.decoder.reset();
    deck.token.reset();
    deck.lastPosition = 0;
    deck.flac.reset();
    deck.flacChecked = false;
    deck.baseFrame = 0;
    deck.loading = false;
    deck.failed = false;
    deck.seekWhenOpen.reset();
    deck.player.setVolume(1.0F);
}

void AudioEngine::fillDeck(Deck& deck, const std::string& token, std::shared_ptr<ByteSource> source,
                           AudioFileTypeID typeHint, float gainDB, double startAt) {
    deck.token = token;
    deck.source = std::move(source);
    deck.loading = true;
    deck.typeHint = typeHint;
    deck.gain = settings_.directMode ? 1.0F : static_cast<float>(std::pow(10.0, gainDB / 20.0));
    deck.lastPosition = startAt;
}

void AudioEngine::load(const std::string& token, std::shared_ptr<ByteSource> source, AudioFileTypeID typeHint,
                       float gainDB, double startAt, bool autoplay) {
    {
        const Lock lock(lock_);
        resetDeck(idleDeck());
        transitioning_ = false;
        fade_.reset();
        Deck& deck = activeDeck();
        resetDeck(deck);
        fillDeck(deck, token, std::move(source), typeHint, gainDB, startAt);
        wantPlaying_ = autoplay;
        const std::uint64_t generation = deck.generation;
        deck.queue->post([this, &deck, generation, startAt] { openDeck(deck, generation, startAt, true); });
    }
    startTimer();
}

void AudioEngine::prepareNext(const std::string& token, std::shared_ptr<ByteSource> source,
                              AudioFileTypeID typeHint, float gainDB) {
    Lock lock(lock_);
    if (transitioning_) {
        lock.unlock();
        source->cancel();
        return;
    }
    Deck& deck = idleDeck();
    resetDeck(deck);
    fillDeck(deck, token, std::move(source), typeHint, gainDB, 0);
    const std::uint64_t generation = deck.generation;
    deck.queue->post([this, &deck, generation] { openDeck(deck, generation, 0, false); });
}

void AudioEngine::cancelNext() {
    const Lock lock(lock_);
    if (!transitioning_) {
        resetDeck(idleDeck());
    }
}

void AudioEngine::dropNext() {
    const Lock lock(lock_);
    dropIdleDeck();
}

// The idle deck's track goes, also when it was already starting (lock held).
void AudioEngine::dropIdleDeck() {
    if (transitioning_) {
        abandonTransition();
    } else {
        resetDeck(idleDeck());
    }
}

// The incoming track does not take over after all: the current one plays on alone, at full volume,
// and ends as if nothing had been prepared.
void AudioEngine::abandonTransition() {
    transitioning_ = false;
    fade_.reset();
    resetDeck(idleDeck());
    activeDeck().player.setVolume(1.0F);
}

std::optional<std::string> AudioEngine::preparedToken() const {
    const Lock lock(lock_);
    return transitioning_ ? std::nullopt : decks_[1 - activeIndex_]->token;
}

void AudioEngine::failCurrent(Deck& deck, const std::exception_ptr& error) {
    emit(engineEvent::Failed{deck.token.value_or(""), playbackErrorMessage(error), isOfflineFailure(error)});
}

// A deck whose track cannot go on (lock held). The current track's failure is reported once; the
// prepared one is dropped without a word, also when it was already starting, so that the current
// track ends normally instead of handing over to nothing.
void AudioEngine::failDeck(Deck& deck, const std::exception_ptr& error) {
    if (&deck == &activeDeck()) {
        deck.failed = true; // the completions of buffers still queued must not report it again
        failCurrent(deck, error);
    } else {
        dropIdleDeck();
    }
}

void AudioEngine::openDeck(Deck& deck, std::uint64_t generation, double startAt, bool asCurrent) {
    std::shared_ptr<ByteSource> source;
    AudioFileTypeID hint = audioFileType::none;
    {
        const Lock lock(lock_);
        if (deck.generation != generation) {
            return;
        }
        source = deck.source;
        hint = deck.typeHint;
        source->resumeReads(); // an open started again after a reconnect lifts the interrupt of the last
    }
    std::shared_ptr<AudioDecoder> decoder;
    std::int64_t startFrame = 0;
    try {
        decoder = std::make_shared<AudioDecoder>(source, hint);
        startFrame = static_cast<std::int64_t>(std::max(startAt, 0.0) * decoder->info().sampleRate);
        if (startFrame > 0) {
            decoder = openAt(deck, source, decoder, startFrame);
        }
    } catch (...) {
        const auto error = std::current_exception();
        const Lock lock(lock_);
        if (deck.generation != generation) {
            return;
        }
        failDeck(deck, error);
        return;
    }
    {
        const Lock lock(lock_);
        if (deck.generation != generation) {
            decoder->close(); // reset or reloaded meanwhile
            return;
        }
        deck.decoder = decoder;
        deck.baseFrame = startFrame;
        deck.loading = false;
        if (asCurrent) {
            const auto sought = std::exchange(deck.seekWhenOpen, std::nullopt);
            if (wantPlaying_ && !sought) {
                startOutputIfNeeded();
                deck.player.play();
                deck.started = true;
            }
            emit(engineEvent::Ready{deck.token.value_or(""), decoder->info()});
            if (sought) {
                seekDeck(deck, *sought); // it starts the player and the pump where the user went
                return;
            }
        } else {
            scheduleGaplessStart();
        }
    }
    pump(deck, generation);
}

std::shared_ptr<AudioDecoder> AudioEngine::openAt(Deck& deck, const std::shared_ptr<ByteSource>& source,
                                                  std::shared_ptr<AudioDecoder> decoder,
                                                  std::int64_t targetFrame) {
    AudioFileTypeID hint = audioFileType::none;
    std::optional<FLACIndex> index;
    bool checked = false;
    {
        const Lock lock(lock_);
        hint = deck.typeHint;
        index = deck.flac;
        checked = deck.flacChecked;
    }
    const bool flacPath = !source->isLocal() && source->bufferedFraction() < 1.0 &&
                          (hint == audioFileType::flac || hint == audioFileType::none);
    if (flacPath) {
        if (!index && !checked) {
            try {
                index = FLACIndex::parse(*source);
            } catch (...) {
                index.reset(); // a read error counts as no index
            }
            const Lock lock(lock_);
            deck.flac = index;
            deck.flacChecked = true;
        }
        if (index && index->sampleRate * flacIndexSeconds < static_cast<double>(targetFrame)) {
            const FLACIndex::Location location = index->locate(targetFrame, *source);
            if (location.byteOffset > index->audioStart) {
                auto slice =
                    std::make_shared<FLACSliceSource>(source, index->audioStart, location.byteOffset);
                auto sliceDecoder = std::make_shared<AudioDecoder>(slice, audioFileType::flac);
                sliceDecoder->seek(targetFrame - location.sample);
                return sliceDecoder;
            }
        }
    }
    if (decoder->isSlice()) {
        decoder = std::make_shared<AudioDecoder>(source, hint);
    }
    decoder->seek(targetFrame);
    return decoder;
}

// MARK: decoding

void AudioEngine::schedulePump(Deck& deck) {
    const Lock lock(lock_);
    const std::uint64_t generation = deck.generation;
    deck.queue->post([this, &deck, generation] { pump(deck, generation); });
}

void AudioEngine::pump(Deck& deck, std::uint64_t generation) {
    for (;;) {
        std::shared_ptr<AudioDecoder> decoder;
        float gain = 1.0F;
        double rate = 0;
        {
            const Lock lock(lock_);
            // Without room the pump waits for the next completion, which frees some.
            if (deck.generation != generation || deck.eof || deck.failed || deck.pending > pendingLimit ||
                !deck.decoder || !deck.player.hasRoom()) {
                return;
            }
            decoder = deck.decoder;
            gain = deck.gain;
            rate = renderer_->sampleRate();
        }
        std::int64_t frames = 0;
        std::unique_ptr<ScheduledBuffer> converted;
        try {
            // Also the buffers may fail to be made: that ends the track like a read error would.
            const PCMFormat& format = decoder->processingFormat();
            PCMBuffer buffer(format, static_cast<std::int64_t>(format.sampleRate * bufferSeconds));
            frames = decoder->read(buffer);
            if (gain != 1.0F && frames > 0) {
                for (int channel = 0; channel < buffer.channels(); ++channel) {
                    float* samples = buffer.channel(channel);
                    for (std::int64_t i = 0; i < frames; ++i) {
                        samples[i] *= gain;
                    }
                }
            }
            deck.resampler.prepare(format, rate, generation);
            converted = frames > 0 ? deck.resampler.convert(buffer) : deck.resampler.drain();
        } catch (...) {
            const auto error = std::current_exception();
            if (endsPumpSilently(error)) {
                return; // a seek, a reconnect or a reset is under way
            }
            const Lock lock(lock_);
            if (deck.generation == generation) {
                failDeck(deck, error);
            }
            return;
        }

        const Lock lock(lock_);
        if (deck.generation != generation) {
            return;
        }
        if (converted) {
            ++deck.pending;
            deck.player.schedule(std::move(converted));
        }
        if (frames == 0) {
            deck.eof = true;
            deck.player.scheduleEnd();
            if (&deck == &activeDeck()) {
                scheduleGaplessStart();
            }
        } else {
            deck.scheduledFrames += frames;
        }
        if (deck.stalled && (deck.pending > resumeThreshold || deck.eof)) {
            deck.stalled = false;
            // Also the incoming deck of a crossfade, which ran dry while it faded in.
            if (wantPlaying_ && deck.started) {
                deck.player.play();
            }
        }
        if (deck.eof) {
            return;
        }
    }
}

void AudioEngine::drainCompletions() {
    drainPosted_.store(false);
    for (auto& deckPointer : decks_) {
        Deck& deck = *deckPointer;
        bool flushed = false;
        while (auto buffer = deck.player.takeCompletion()) {
            switch (buffer->completion) {
            case ScheduledBuffer::Completion::consumed:
                bufferConsumed(deck, buffer->epoch);
                break;
            case ScheduledBuffer::Completion::ended:
                if (!heldBack(deck, buffer->epoch)) {
                    deckEnded(deck, buffer->epoch);
                }
                break;
            case ScheduledBuffer::Completion::flushed:
                flushed = true;
                break;
            }
        }
        if (flushed) {
            schedulePump(deck); // their slots are free again
        }
    }
}

bool AudioEngine::heldBack(Deck& deck, std::uint64_t generation) {
    const Lock lock(lock_);
    if (!holdNextEnd_ || &deck != &activeDeck()) {
        return false;
    }
    holdNextEnd_ = false;
    heldEnd_ = HeldEnd{deck.index, generation};
    return true;
}

void AudioEngine::holdNextEndCompletion() {
    const Lock lock(lock_);
    holdNextEnd_ = true;
}

void AudioEngine::deliverHeldEndCompletion() {
    const Lock lock(lock_);
    if (const auto held = std::exchange(heldEnd_, std::nullopt)) {
        callbackQueue_->post([this, held] { deckEnded(*decks_[held->deck], held->generation); });
    }
}

void AudioEngine::bufferConsumed(Deck& deck, std::uint64_t generation) {
    {
        const Lock lock(lock_);
        if (deck.generation != generation) {
            return;
        }
        deck.pending = std::max(deck.pending - 1, 0);
        if (deck.pending == 0 && !deck.eof && deck.started && wantPlaying_) {
            deck.lastPosition = deckPosition(deck);
            deck.player.pause();
            deck.stalled = true;
        }
    }
    schedulePump(deck);
}

void AudioEngine::deckEnded(Deck& deck, std::uint64_t generation) {
    const Lock lock(lock_);
    if (deck.generation != generation || deck.endedGeneration == generation) {
        return;
    }
    deck.endedGeneration = generation;
    if (&deck != &activeDeck()) {
        if (!transitioning_) {
            return;
        }
        // The incoming track ended before its hand-over was seen: hand over, then end it too.
        completeTransition();
    }
    if (transitioning_) {
        completeTransition(); // the incoming deck is already playing
        return;
    }
    Deck& next = idleDeck();
    if (next.decoder && next.token && !next.failed && wantPlaying_) {
        // Nothing was armed in time (a late prepare, or a crossfade too long for the track).
        next.player.setVolume(1.0F);
        startOutputIfNeeded();
        next.player.play();
        next.started = true;
        completeTransition();
        return;
    }
    if (deck.decoder) {
        deck.lastPosition = deck.duration();
    }
    wantPlaying_ = false;
    if (deck.token) {
        emit(engineEvent::Finished{*deck.token});
    }
}

void AudioEngine::scheduleGaplessStart() {
    Deck& current = activeDeck();
    Deck& next = idleDeck();
    const bool gapless = !(settings_.crossfade > 0) || settings_.directMode;
    if (!gapless || !wantPlaying_ || transitioning_ || !current.eof ||
        current.endedGeneration == current.generation || !next.decoder || !next.token || next.failed) {
        return;
    }
    // The renderer starts it on the frame after the current deck's last one, so no time is computed here.
    next.player.setVolume(1.0F);
    next.player.playAfterOtherDeck();
    next.started = true;
    transitioning_ = true;
}

void AudioEngine::completeTransition() {
    Deck& previous = activeDeck();
    Deck& next = idleDeck();
    activeIndex_ = next.index;
    resetDeck(previous);
    transitioning_ = false;
    fade_.reset();
    next.player.setVolume(1.0F);
    if (next.player.isPlaying()) {
        // From now on it leads: a later prepared deck follows it.
        next.player.play();
    }
    if (next.token) {
        emit(engineEvent::Advanced{*next.token});
    }
}

// MARK: transport

void AudioEngine::play() {
    const Lock lock(lock_);
    wantPlaying_ = true;
    Deck& deck = activeDeck();
    if (!deck.decoder) {
        return;
    }
    startOutputIfNeeded();
    if (!deck.stalled) {
        deck.player.play();
        deck.started = true;
    }
    if (transitioning_ && fade_) {
        idleDeck().player.play();
    } else if (transitioning_) {
        idleDeck().player.playAfterOtherDeck(); // still waits for the current deck's end
    } else {
        scheduleGaplessStart();
    }
}

void AudioEngine::pause() {
    const Lock lock(lock_);
    wantPlaying_ = false;
    Deck& deck = activeDeck();
    deck.lastPosition = deckPosition(deck);
    deck.player.pause();
    if (transitioning_) {
        idleDeck().player.pause();
    }
}

void AudioEngine::stop() {
    const Lock lock(lock_);
    wantPlaying_ = false;
    transitioning_ = false;
    fade_.reset();
    resetDeck(*decks_[0]);
    resetDeck(*decks_[1]);
}

void AudioEngine::seek(double seconds) {
    const Lock lock(lock_);
    Deck& deck = activeDeck();
    if (!deck.decoder) {
        deck.lastPosition = seconds;
        if (deck.loading) {
            deck.seekWhenOpen = seconds; // the open under way started at the old position
        }
        return;
    }
    if (transitioning_) {
        abandonTransition();
    }
    seekDeck(deck, seconds);
}

// Moves an open deck (lock held): its player stops and a new generation repositions the decoder on
// the deck's queue.
void AudioEngine::seekDeck(Deck& deck, double seconds) {
    const double rate = deck.sampleRate();
    const double latest = rate > 0 ? std::max(deck.duration() - seekMargin, 0.0) : 0.0;
    const double target = std::clamp(seconds, 0.0, latest);
    stopDeckPlayer(deck);
    deck.lastPosition = target;
    deck.baseFrame = static_cast<std::int64_t>(target * rate);
    // Before the work is posted: the task that lifts the interrupt must come after it, or an interrupt
    // arriving late would fail the very reads that reposition the deck.
    if (deck.source) {
        deck.source->interruptReads(); // a decode blocked on missing bytes gives up at once
    }
    const std::uint64_t generation = deck.generation;
    const std::int64_t frame = deck.baseFrame;
    deck.queue->post([this, &deck, generation, frame] { seekOnQueue(deck, generation, frame); });
}

// Seeks the deck's decoder outside the lock: a slice decoder counts frames from its slice, so it
// goes through openAt, and a seek on a stream may wait for the network. An interrupted seek keeps
// the decoder where it was, since whatever interrupted it moves the deck again. Any other failure
// fails the track: playing on from the old place would put other music under the new position.
// None when the deck was reset or sought again before it started, or has failed.
std::optional<AudioEngine::Repositioned> AudioEngine::reposition(Deck& deck, std::uint64_t generation,
                                                                 std::int64_t frame,
                                                                 std::string_view failureLog) {
    std::shared_ptr<ByteSource> source;
    std::shared_ptr<AudioDecoder> decoder;
    {
        const Lock lock(lock_);
        source = deck.source;
        if (source) {
            source->resumeReads();
        }
        if (deck.generation != generation || !deck.decoder) {
            return std::nullopt;
        }
        decoder = deck.decoder;
    }
    std::shared_ptr<AudioDecoder> positioned = decoder;
    try {
        if (source) {
            positioned = openAt(deck, source, decoder, frame);
        } else {
            decoder->seek(frame);
        }
    } catch (const std::exception& error) {
        Log::info("audio", std::string(failureLog) + error.what());
        const auto failure = std::current_exception();
        if (!endsPumpSilently(failure)) {
            const Lock lock(lock_);
            if (deck.generation == generation) {
                failDeck(deck, failure);
            }
            return std::nullopt;
        }
        positioned = decoder;
    }
    return Repositioned{std::move(decoder), std::move(positioned)};
}

void AudioEngine::seekOnQueue(Deck& deck, std::uint64_t generation, std::int64_t frame) {
    const auto moved = reposition(deck, generation, frame, "seek failed: ");
    if (!moved) {
        return;
    }
    {
        const Lock lock(lock_);
        if (deck.generation != generation) {
            if (moved->positioned != moved->previous) {
                moved->positioned->close();
            }
            return;
        }
        deck.decoder = moved->positioned;
        if (wantPlaying_ && &deck == &activeDeck()) {
            startOutputIfNeeded();
            deck.player.play();
            deck.started = true;
        }
    }
    pump(deck, generation);
}

// MARK: status

double AudioEngine::deckPosition(Deck& deck) {
    const double rate = deck.sampleRate();
    if (deck.decoder && deck.started && !deck.stalled && deck.player.isPlaying() && rate > 0) {
        if (const auto time = deck.player.sampleTime()) {
            const auto frames = static_cast<double>(deck.baseFrame + std::max<std::int64_t>(*time, 0));
            double position = std::max(frames / rate, 0.0);
            if (deck.duration() > 0) {
                position = std::min(position, deck.duration());
            }
            deck.lastPosition = position;
            return position;
        }
    }
    return deck.lastPosition;
}

EngineStatus AudioEngine::status() {
    const Lock lock(lock_);
    checkEnded();
    checkHandOver();
    Deck& active = activeDeck();
    const Deck& idle = idleDeck();
    EngineStatus status;
    status.token = active.token;
    if (active.decoder) {
        status.info = active.decoder->info();
        status.duration = active.sampleRate() > 0 ? active.duration() : 0;
    }
    status.position = deckPosition(active);
    status.isPlaying = wantPlaying_;
    status.isBuffering = wantPlaying_ && (active.loading || active.stalled ||
                                          (active.decoder && active.pending == 0 && !active.eof));
    status.bufferedFraction = active.source ? active.source->bufferedFraction() : 0;
    status.outputSampleRate = outputRate();
    status.hasNextPrepared = idle.decoder != nullptr && !transitioning_;
    return status;
}

bool AudioEngine::isFed() {
    if (isReconnecting()) {
        return false;
    }
    for (int round = 0; round < 2; ++round) {
        callbackQueue_->drain(settleWait);
        decks_[0]->queue->drain(settleWait);
        decks_[1]->queue->drain(settleWait);
    }
    if (isReconnecting()) {
        return false;
    }
    const Lock lock(lock_);
    return std::ranges::all_of(decks_, [](const auto& deck) {
        return !deck->token || (!deck->loading && (deck->eof || deck->pending > resumeThreshold));
    });
}

std::optional<PCMBuffer> AudioEngine::render(std::uint32_t frames) {
    if (!offlineFormat_) {
        return std::nullopt;
    }
    PCMBuffer result(PCMFormat{offlineFormat_->sampleRate, 2}, frames);
    for (std::uint32_t rendered = 0; rendered < frames;) {
        const std::uint32_t chunk = std::min(frames - rendered, maxRenderFrames);
        renderer_->render(result.channel(0) + rendered, result.channel(1) + rendered, chunk);
        rendered += chunk;
    }
    result.setFrameLength(frames);
    // No waker thread runs offline: hand the returned buffers to the callback queue here.
    if (!drainPosted_.exchange(true)) {
        callbackQueue_->post([this] { drainCompletions(); });
    }
    return result;
}

// MARK: output device, configuration change and timer

bool AudioEngine::setOutputDevice(std::uint32_t deviceID) {
    if (offlineFormat_ || !output_) {
        return false;
    }
    const bool switched = output_->setDevice(deviceID);
    handleConfigurationChange();
    return switched;
}

bool AudioEngine::requestSampleRate(double rate) {
    return !offlineFormat_ && output_ && output_->requestSampleRate(rate);
}

void AudioEngine::handleConfigurationChange() {
    const Lock lock(lock_);
    Deck& active = activeDeck();
    const double position = deckPosition(active);
    abandonTransition(); // also back to full volume, had a fade begun
    stopDeckPlayer(active);
    connectGraph();
    emit(engineEvent::OutputChanged{});
    const std::uint64_t generation = active.generation;
    // Interrupted before the restart is posted, since the restart lifts the interrupt (see seekDeck).
    if (active.decoder) {
        if (active.source) {
            active.source->interruptReads();
        }
        const auto frame = static_cast<std::int64_t>(position * active.sampleRate());
        active.queue->post([this, &active, generation, frame, position] {
            restartOnQueue(active, generation, frame, position);
        });
    } else if (active.loading && !active.failed) {
        // The open under way belongs to the old generation and will be dropped: the track opens
        // again, at the position last asked for.
        active.source->interruptReads();
        active.seekWhenOpen.reset();
        active.queue->post(
            [this, &active, generation, position] { openDeck(active, generation, position, true); });
    }
}

void AudioEngine::restartOnQueue(Deck& deck, std::uint64_t generation, std::int64_t frame, double position) {
    const auto moved = reposition(deck, generation, frame, "restart seek failed: ");
    if (!moved) {
        return;
    }
    {
        const Lock lock(lock_);
        if (deck.generation != generation || !deck.decoder) {
            if (moved->positioned != moved->previous) {
                moved->positioned->close();
            }
            return;
        }
        deck.decoder = moved->positioned;
        deck.baseFrame = frame;
        deck.lastPosition = position;
        if (wantPlaying_) {
            startOutputIfNeeded();
            deck.player.play();
            deck.started = true;
        }
    }
    pump(deck, generation);
}

void AudioEngine::startTimer() {
    const Lock lock(lock_);
    if (offlineFormat_ || timerStarted_) {
        return;
    }
    timerStarted_ = true;
    timerQueue_->postAfter(tickInterval, [this] { tick(); });
}

void AudioEngine::tick() {
    progress();
    // Under the lock: the destructor stops the ticking under it before it lets the queue go.
    const Lock lock(lock_);
    pauseOutputIfIdle();
    if (!closing_) {
        timerQueue_->postAfter(tickInterval, [this] { tick(); });
    }
}

void AudioEngine::runProgressTick() {
    if (offlineFormat_) {
        progress();
    }
}

void AudioEngine::progress() {
    const Lock lock(lock_);
    checkEnded();
    checkHandOver();
    if (fade_) {
        advanceFade();
    } else {
        startFadeIfDue();
    }
}

void AudioEngine::checkEnded() {
    // A fallback for an end-of-data completion that is late: the player has played everything.
    const Lock lock(lock_);
    Deck& deck = activeDeck();
    if (deck.eof && deck.pending == 0 && deck.started && deck.endedGeneration != deck.generation) {
        const auto time = deck.player.sampleTime();
        if (time && *time >= deck.scheduledFrames) {
            deckEnded(deck, deck.generation);
        }
    }
}

void AudioEngine::checkHandOver() {
    // A fallback for a late end-of-data completion: the incoming deck already plays after the
    // current one's last frame.
    if (transitioning_ && !fade_ && activeDeck().eof && idleDeck().player.isRunning()) {
        completeTransition();
    }
}

void AudioEngine::startFadeIfDue() {
    const double crossfade = settings_.crossfade;
    Deck& current = activeDeck();
    Deck& next = idleDeck();
    if (!wantPlaying_ || transitioning_ || !(crossfade > 0) || settings_.directMode || !current.decoder ||
        !next.decoder || !next.token || next.failed || !current.started || current.stalled) {
        return;
    }
    const double duration = current.duration();
    if (!(duration > 2 * crossfade)) {
        return; // too short to fade: the next track starts at the end
    }
    const double remaining = duration - deckPosition(current);
    if (!(remaining > shortestFade && remaining <= crossfade)) {
        return;
    }
    startOutputIfNeeded();
    next.player.setVolume(0.0F);
    next.player.play();
    next.started = true;
    transitioning_ = true;
    fade_ = Fade{clock_.steadyNow(), remaining};
}

void AudioEngine::advanceFade() {
    // Timed by the clock, so it goes on while paused and ends at once on the resume after it.
    const std::chrono::duration<double> elapsed = clock_.steadyNow() - fade_->start;
    double fraction = elapsed.count() / std::max(fade_->seconds, shortestFade);
    if (!(fraction >= 0)) {
        fraction = 0; // NaN or a clock that went back
    }
    fraction = std::min(fraction, 1.0);
    const float angle = static_cast<float>(fraction) * std::numbers::pi_v<float> / 2;
    activeDeck().player.setVolume(std::cos(angle));
    idleDeck().player.setVolume(std::sin(angle));
    if (fraction >= 1) {
        completeTransition();
    }
}

} // namespace lyrelle
