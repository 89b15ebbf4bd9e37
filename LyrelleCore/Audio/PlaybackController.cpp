/*
 * Drives playback: commands edit the queue, loadCurrent() resolves the current item into a source
 * and hands it to the engine under a fresh token, and prepareFollowUp() does the same for the item
 * after it. The engine answers through events and a polled status, both posted to the executor,
 * where they are matched against currentToken_ or tokens_ so that late news of an old track
 * changes nothing. Resolutions are asynchronous and carry the values of loadGeneration_ and
 * preparation_ they began with; a result whose numbers are out of date is cancelled. Listening
 * time gathers in poll() and is reported by closePlayRecord(), which must run before the queue or
 * the token moves on.
 */
#include "Audio/PlaybackController.hpp"

#include "Audio/FailureMessage.hpp"
#include "Audio/PlaybackEngine.hpp"
#include "Base/Executor.hpp"
#include "Base/SerialQueue.hpp"
#include "Base/Uuid.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <random>

namespace lyrelle {
namespace {

// In seconds; poll() publishes a position only when it differs from the last published one by more
// than this.
constexpr double positionStep = 0.05;
constexpr double bufferedStep = 0.005;
// In seconds; beyond this previous() restarts the track instead of going back.
constexpr double restartThreshold = 3;
// Polls at least this far apart add nothing to the listening time.
constexpr std::chrono::seconds sleepGap{1};

AudioQueue::RandomSource systemRandom() {
    // The generator is seeded once and lives inside the returned closure, so a copy of the closure
    // would repeat the same numbers.
    return [generator = std::mt19937_64(std::random_device{}())]() mutable { return generator(); };
}

// The random source seen as a standard uniform random bit generator.
struct RandomBits {
    using result_type = std::uint64_t;
    static constexpr result_type min() { return 0; }
    static constexpr result_type max() { return std::numeric_limits<result_type>::max(); }
    result_type operator()() { return source(); }
    // Only a reference: the source must outlive this object.
    const AudioQueue::RandomSource& source;
};

void cancelSource(PlaybackController::Resolution& resolution) {
    // A resolution that holds an error, or a null source, needs no cancelling and is left as it
    // is.
    if (auto* resolved = std::get_if<ResolvedSource>(&resolution); resolved && resolved->source) {
        resolved->source->cancel();
    }
}

} // namespace

// The random source is shared, so the queue's draws and the start drawn in play() advance one
// generator. The initializer of queue_ reads random_, which therefore has to be declared before
// it.
PlaybackController::PlaybackController(Executor& executor, PlaybackEngine& engine, const Clock& clock,
                                       Resolver resolver, OfflineCheck isAvailableOffline,
                                       OnlineCheck isOnline, AudioQueue::RandomSource random)
    : executor_(executor), engine_(engine), clock_(clock), resolver_(std::move(resolver)),
      isAvailableOffline_(std::move(isAvailableOffline)), isOnline_(std::move(isOnline)),
      random_(std::make_shared<AudioQueue::RandomSource>(random ? std::move(random) : systemRandom())),
      queue_([random = random_] { return (*random)(); }), lastPoll_(clock.steadyNow()) {}

// Destroying eventTask_ requests a stop and joins the thread, so the wait for the next event has
// to end on that request.
PlaybackController::~PlaybackController() = default;

// Starts the two feeds of the controller: a thread that waits for engine events and a repeating
// poll. Neither touches the state itself; both post to the executor. A second call does nothing.
void PlaybackController::start() {
    if (pollQueue_) {
        return;
    }
    // Expires with the controller. Each posted task checks it before using `this`, which holds
    // only if the controller is destroyed on the thread that runs the executor's tasks.
    std::weak_ptr<int> alive = alive_;
    eventTask_ = std::jthread(
        [this, alive, &executor = executor_, events = engine_.events()](const std::stop_token& stop) mutable {
            while (auto event = events.next(stop)) {
                executor.post([this, alive, event = std::move(*event)] {
                    if (alive.lock()) {
                        handleEvent(event);
                    }
                });
            }
        });

    pollQueue_ = std::make_unique<SerialQueue>("lyrelle.playback.poll");
    // One poll waits on the executor at most; a busy owner thread skips ticks instead of piling them up.
    auto waiting = std::make_shared<std::atomic<bool>>(false);
    // The function refers to itself weakly, since a strong reference would be a cycle that never
    // frees it. The task waiting in the poll queue holds the strong reference that keeps it alive
    // between ticks.
    auto tick = std::make_shared<std::function<void()>>();
    *tick = [this, alive, waiting, &executor = executor_, queue = pollQueue_.get(),
             weakTick = std::weak_ptr<std::function<void()>>(tick)] {
        if (!waiting->exchange(true)) {
            executor.post([this, alive, waiting] {
                // Cleared before polling, so a tick that falls during poll() can already post the
                // next one.
                waiting->store(false);
                if (alive.lock()) {
                    poll();
                }
            });
        }
        if (auto next = weakTick.lock()) {
            queue->postAfter(pollInterval, [next] { (*next)(); });
        }
    };
    pollQueue_->postAfter(pollInterval, [tick] { (*tick)(); });
}

// Affects later lookups only: a resolution already running completes as it began, and a follow-up
// already prepared stays prepared.
void PlaybackController::configure(Resolver resolver, OfflineCheck isAvailableOffline, OnlineCheck isOnline) {
    resolver_ = std::move(resolver);
    isAvailableOffline_ = std::move(isAvailableOffline);
    isOnline_ = std::move(isOnline);
}

// Points into the queue's item, so copy the track before doing anything that may edit the queue.
const Track* PlaybackController::currentTrack() const {
    const QueueItem* item = queue_.current();
    return item ? &item->track : nullptr;
}

// MARK: commands

void PlaybackController::play(const std::vector<Track>& tracks, std::int64_t start,
                              std::optional<bool> shuffle) {
    if (tracks.empty()) {
        return;
    }
    // Comes before the queue is replaced, because the record is written for the queue's current
    // item.
    closePlayRecord(false);
    // Only an explicit true draws a random start, which replaces the caller's; with 10 tracks it
    // lies between 0 and 9. Without a value the given start stands.
    if (shuffle == true) {
        RandomBits bits{*random_};
        start = std::uniform_int_distribution<std::int64_t>(0, std::int64_t(tracks.size()) - 1)(bits);
    }
    queue_.set(tracks, start, shuffle);
    notify(PlaybackProperty::queue);
    consecutiveFailures_ = 0;
    loadCurrent(0);
}

void PlaybackController::playNext(const std::vector<Track>& tracks) {
    if (tracks.empty()) {
        return;
    }
    // Read before the edit: a queue that was empty has nothing loaded to follow, so the new item
    // is loaded at once and its follow-up is prepared when the engine reports it ready.
    const bool wasEmpty = queue_.isEmpty();
    queue_.playNext(tracks);
    queueEdited(!wasEmpty);
    if (wasEmpty) {
        loadCurrent(0);
    }
}

void PlaybackController::addToQueue(const std::vector<Track>& tracks) {
    if (tracks.empty()) {
        return;
    }
    const bool wasEmpty = queue_.isEmpty();
    queue_.append(tracks);
    queueEdited(!wasEmpty);
    if (wasEmpty) {
        loadCurrent(0);
    }
}

void PlaybackController::removeFromQueue(const std::string& itemID) {
    queue_.remove(itemID);
    queueEdited(true);
}

void PlaybackController::moveInQueue(std::int64_t from, std::int64_t to) {
    queue_.move(from, to);
    queueEdited(true);
}

void PlaybackController::clearUpcoming() {
    queue_.clearUpcoming();
    queueEdited(true);
}

void PlaybackController::setShuffle(bool on) {
    queue_.setShuffle(on);
    queueEdited(true);
}

void PlaybackController::toggleShuffle() {
    setShuffle(!queue_.shuffle());
}

void PlaybackController::setRepeat(RepeatMode mode) {
    queue_.setRepeatMode(mode);
    // The repeat mode takes part in choosing what follows, so the prepared track may no longer be
    // the right one.
    queueEdited(true);
}

void PlaybackController::cycleRepeat() {
    switch (queue_.repeatMode()) {
    case RepeatMode::off:
        setRepeat(RepeatMode::all);
        return;
    case RepeatMode::all:
        setRepeat(RepeatMode::one);
        return;
    case RepeatMode::one:
        setRepeat(RepeatMode::off);
        return;
    }
}

// Announces the queue but neither raises the revision nor prepares the follow-up again, so a
// source already handed to the engine stays in use.
void PlaybackController::refreshTracks(const std::vector<Track>& tracks) {
    queue_.refresh(tracks);
    notify(PlaybackProperty::queue);
}

void PlaybackController::jump(const std::string& itemID) {
    // Choosing the item that is already current neither restarts it nor resumes it from a pause.
    if (const QueueItem* item = queue_.current(); item && item->id == itemID) {
        return;
    }
    const auto& items = queue_.items();
    const auto found =
        std::find_if(items.begin(), items.end(), [&](const QueueItem& item) { return item.id == itemID; });
    // An item that is gone (a stale row) must not restart the current track.
    if (found == items.end()) {
        return;
    }
    startItem(found - items.begin());
}

void PlaybackController::togglePlay() {
    if (isPlaying_) {
        pause();
    } else {
        resume();
    }
}

// During a resolution the engine can only pause what it still holds; the cleared isPlaying_ is
// then passed to the load, so the new track starts paused.
void PlaybackController::pause() {
    engine_.pause();
    assign(isPlaying_, false, PlaybackProperty::isPlaying);
}

void PlaybackController::resume() {
    if (!queue_.current()) {
        return;
    }
    assign(message_, std::optional<std::string>(), PlaybackProperty::message);
    // Nothing is loaded after stop(), restore(), a final failure or the end of the queue. The
    // current item is then loaded at the kept position: a snapshot restored at 42 s starts there.
    if (!currentToken_) {
        loadCurrent(position_);
        return;
    }
    // While the track is still being resolved the engine holds the previous one: the load will play.
    if (!isResolving()) {
        engine_.play();
    }
    assign(isPlaying_, true, PlaybackProperty::isPlaying);
}

void PlaybackController::stop() {
    // Must precede unload(), which drops the token without which no record is written.
    closePlayRecord(false);
    engine_.stop();
    unload();
    assign(position_, 0.0, PlaybackProperty::position);
}

void PlaybackController::clear() {
    // Stops first, while the queue still holds the item whose record is to be closed.
    stop();
    queue_.set({}, 0, false);
    queue_.setRepeatMode(RepeatMode::off);
    notify(PlaybackProperty::queue);
    assign(duration_, 0.0, PlaybackProperty::duration);
    assign(message_, std::optional<std::string>(), PlaybackProperty::message);
    bumpRevision();
    trackChanged();
}

// Moves by plain index, whatever is available offline, and does not stay on the item under repeat
// one. On the last of 5 items the target 5 is past the end: with repeat off nothing happens,
// otherwise it wraps to 0.
void PlaybackController::next() {
    if (queue_.isEmpty()) {
        return;
    }
    std::int64_t target = queue_.index() + 1;
    if (target >= std::int64_t(queue_.items().size())) {
        if (queue_.repeatMode() == RepeatMode::off) {
            return;
        }
        target = 0;
    }
    startItem(target);
}

// At 2.5 s this goes to the previous item if there is one; at 12 s, or with nothing before it, the
// current track starts over.
void PlaybackController::previous() {
    if (position_ <= restartThreshold) {
        if (const auto target = queue_.previousIndex()) {
            startItem(*target);
            return;
        }
    }
    seek(0);
}

void PlaybackController::seek(double seconds) {
    double target = 0;
    if (!std::isnan(seconds)) {
        // With an unknown duration there is no upper limit. With 200 s, a seek to 250 lands on 200
        // and one to -5 on 0; NaN also gives 0.
        const double upper = duration_ > 0 ? duration_ : seconds;
        target = std::max(std::min(seconds, upper), 0.0);
    }
    assign(position_, target, PlaybackProperty::position);
    // While the track is still being resolved, the load starts at `position`.
    if (currentToken_ && !isResolving()) {
        engine_.seek(target);
    }
}

void PlaybackController::skip(double seconds) {
    seek(position_ + seconds);
}

// The change is worked out before settings_ is overwritten. Only crossfade and direct mode affect
// how one track passes into the next, so other settings leave the prepared track alone.
void PlaybackController::apply(const EngineSettings& settings) {
    const bool transitionsChanged =
        settings.crossfade != settings_.crossfade || settings.directMode != settings_.directMode;
    assign(settings_, settings, PlaybackProperty::settings);
    engine_.apply(settings_);
    if (transitionsChanged) {
        prepareFollowUp();
    }
}

void PlaybackController::setVolume(double volume) {
    EngineSettings settings = settings_;
    // NaN is caught first because clamp would let it through; it means full volume. 1.4 becomes 1
    // and -0.2 becomes 0.
    settings.volume = std::isnan(volume) ? 1.0F : static_cast<float>(std::clamp(volume, 0.0, 1.0));
    assign(settings_, std::move(settings), PlaybackProperty::settings);
    engine_.apply(settings_);
}

// MARK: internal operations

void PlaybackController::startItem(std::int64_t position) {
    closePlayRecord(false);
    queue_.jump(position);
    notify(PlaybackProperty::queue);
    consecutiveFailures_ = 0;
    loadCurrent(0);
}

// Pass false when a load follows at once, since the follow-up is then prepared after that load.
void PlaybackController::queueEdited(bool prepare) {
    notify(PlaybackProperty::queue);
    bumpRevision();
    if (prepare) {
        prepareFollowUp();
    }
}

// Makes the queue's current item the loaded one, resets what is published about it and requests
// its source. Listening time is discarded here, so callers that want it reported close the play
// record first, before moving the queue.
void PlaybackController::loadCurrent(double start) {
    const QueueItem* item = queue_.current();
    if (!item) {
        return;
    }
    // Copied, because observers notified below may edit the queue before the track is resolved.
    const Track track = item->track;
    // Raising both numbers makes results still on their way, for an earlier load or an earlier
    // follow-up, drop themselves.
    const std::uint64_t generation = ++loadGeneration_;
    ++preparation_;
    const std::string token = makeUuid();
    // Replacing the map forgets all earlier tokens, so a late Advanced event for one of them finds
    // no entry.
    tokens_ = {{token, Loaded{item->id, std::nullopt, false}}};
    currentToken_ = token;
    preparedToken_.reset();
    engine_.cancelNext();

    assign(position_, start, PlaybackProperty::position);
    // The catalogue's length stands in until the engine reports its own.
    assign(duration_, catalogueDuration(), PlaybackProperty::duration);
    assign(info_, std::optional<DecoderInfo>(), PlaybackProperty::info);
    listened_ = {};
    assign(bufferedFraction_, 0.0, PlaybackProperty::bufferedFraction);
    assign(isPlaying_, true, PlaybackProperty::isPlaying);
    assign(isBuffering_, true, PlaybackProperty::isBuffering);
    assign(message_, std::optional<std::string>(), PlaybackProperty::message);
    bumpRevision();
    trackChanged();

    // Marks this load as waiting for its source; the completion with the same generation clears
    // it.
    resolvingGeneration_ = generation;
    resolve(track, [this, generation, token](Resolution resolution) {
        // If generation 7 completes after load 8 began, its source is cancelled and the newer load
        // is left untouched.
        if (generation != loadGeneration_) {
            cancelSource(resolution);
            return;
        }
        resolvingGeneration_.reset();
        if (auto* error = std::get_if<std::exception_ptr>(&resolution)) {
            handleFailure(failureMessage(*error));
            return;
        }
        auto& resolved = std::get<ResolvedSource>(resolution);
        assign(sourceKind_, std::optional(resolved.kind), PlaybackProperty::sourceKind);
        assign(isRendition_, resolved.isRendition, PlaybackProperty::isRendition);
        tokens_[token].kind = resolved.kind;
        tokens_[token].isRendition = resolved.isRendition;
        // A pause or a seek while the track was resolved holds: the load starts where and as the user
        // left it.
        engine_.load(token, std::move(resolved.source), resolved.typeHint, resolved.gainDB, position_,
                     isPlaying_);
    });
}

// Works out what follows the current track, withdraws whatever the engine was given before, and
// resolves and hands over the new choice. Runs again whenever the order, the repeat mode, the
// transition settings or the output change, and is a plain withdrawal when nothing is loaded or
// nothing follows.
void PlaybackController::prepareFollowUp() {
    const auto position = currentToken_ ? nextPlayableIndex(true) : std::nullopt;
    const QueueItem* item = position ? queue_.item(*position) : nullptr;
    // A track handed to the engine earlier may be starting already (a transition is not cancelled);
    // when it no longer follows, it must not start at all.
    const bool handedTrackLeft = std::ranges::any_of(tokens_, [&](const auto& entry) {
        // True for a track given to the engine that is not the one to follow now. With A playing
        // and B handed over, moving C between them makes this true for B.
        return entry.second.handedAsNext && !(item && entry.second.itemID == item->id);
    });
    if (handedTrackLeft) {
        engine_.dropNext();
        for (auto& [token, loaded] : tokens_) {
            // Cleared so that the same track is not dropped again next time. The entry itself
            // stays, so an Advanced event already on its way can still be matched.
            loaded.handedAsNext = false;
        }
    } else {
        engine_.cancelNext();
    }
    preparedToken_.reset();
    // Raised even when nothing follows, so that a follow-up still being resolved is dropped.
    const std::uint64_t preparation = ++preparation_;
    if (!item) {
        return;
    }
    const std::uint64_t generation = loadGeneration_;
    // The position and the item's id are captured by value, since the queue may change before the
    // result arrives.
    resolve(item->track, [this, generation, preparation, position = *position, itemID = item->id,
                          token = makeUuid()](Resolution resolution) {
        // The result is used only if the same item still stands at the same position, with no
        // newer load or preparation and no track prepared meanwhile.
        const QueueItem* stillThere = queue_.item(position);
        auto* resolved = std::get_if<ResolvedSource>(&resolution);
        // A failure is dropped: the queue moves on through the engine's `finished` event.
        if (!resolved || generation != loadGeneration_ || preparation != preparation_ || preparedToken_ ||
            !stillThere || stillThere->id != itemID) {
            cancelSource(resolution);
            return;
        }
        tokens_[token] = Loaded{itemID, resolved->kind, resolved->isRendition, true};
        preparedToken_ = token;
        engine_.prepareNext(token, std::move(resolved->source), resolved->typeHint, resolved->gainDB);
    });
}

// Online this is the queue's own answer. Offline it walks on from there to the first item
// available offline, wrapping unless repeat is off: with 5 items, the current one at 3, repeat all
// and only item 1 available, it tries 4, 0 and 1 and returns 1.
std::optional<std::int64_t> PlaybackController::nextPlayableIndex(bool automatic) const {
    const auto first = queue_.nextIndex(automatic);
    if (!first || isOnline_()) {
        return first;
    }
    const auto count = std::int64_t(queue_.items().size());
    const auto playable = [&](std::int64_t position) {
        const QueueItem* item = queue_.item(position);
        return item && isAvailableOffline_(item->track);
    };
    std::int64_t candidate = *first;
    // At most one look at each position, so the search ends even when nothing is available.
    for (std::int64_t checked = 0; checked < count; ++checked) {
        if (playable(candidate)) {
            return candidate;
        }
        if (++candidate >= count) {
            if (queue_.repeatMode() == RepeatMode::off) {
                return std::nullopt;
            }
            candidate = 0;
        }
        // The walk has come round to the current item, which follows itself only if it is
        // available and repeat is on.
        if (candidate == queue_.index()) {
            const bool again = playable(candidate) && queue_.repeatMode() != RepeatMode::off;
            return again ? std::optional(candidate) : std::nullopt;
        }
    }
    return std::nullopt;
}

// Moves on to the next playable item, whether the source could not be resolved or the engine
// failed. The count of failures in a row is limited by the queue's length and failureLimit, so a
// repeating queue of broken tracks does not cycle forever: with 2 items at most two failures move
// on and the third stops.
void PlaybackController::handleFailure(const std::string& text) {
    ++consecutiveFailures_;
    assign(message_, std::optional(text), PlaybackProperty::message);
    const auto count = std::int64_t(queue_.items().size());
    if (consecutiveFailures_ <= std::min(count, failureLimit)) {
        if (const auto target = nextPlayableIndex(false); target && *target != queue_.index()) {
            queue_.jump(*target);
            notify(PlaybackProperty::queue);
            loadCurrent(0);
            // Set again because loadCurrent() clears the message.
            assign(message_, std::optional(text), PlaybackProperty::message);
            return;
        }
    }
    // The position and the message are kept, so resume() clears the message and tries the same
    // item again.
    engine_.stop();
    unload();
}

// Reports the current track as played if enough of it was heard: 30 s, half its catalogue length,
// or more than 5 s when it ran to its end. So 20 s counts for a 36 s track but not for a 200 s one
// that was skipped. Without a loaded track it does nothing.
void PlaybackController::closePlayRecord(bool completed) {
    const QueueItem* item = queue_.current();
    if (!item || !currentToken_) {
        return;
    }
    const double heard = std::chrono::duration<double>(listened_).count();
    const double length = catalogueDuration();
    const bool counts = heard >= 30 || (length > 0 && heard >= 0.5 * length) || (completed && heard > 5);
    const auto listenedMs = std::chrono::duration_cast<std::chrono::milliseconds>(listened_).count();
    // Reset before the hook runs and even when nothing is reported, so the same time is never
    // counted twice.
    listened_ = {};
    if (counts && onPlayed_) {
        const Track track = item->track; // the hook may edit the queue
        onPlayed_(track, listenedMs, completed, sourceKind_.value_or(SourceKind::stream));
    }
}

// Nothing stays loaded: resolutions still running are dropped when they complete.
void PlaybackController::unload() {
    assign(isPlaying_, false, PlaybackProperty::isPlaying);
    assign(isBuffering_, false, PlaybackProperty::isBuffering);
    currentToken_.reset();
    preparedToken_.reset();
    ++loadGeneration_;
    ++preparation_;
}

// Brings the resolver's answer to the executor, on whatever thread it arrives. The completions use
// the controller, so they run only while it lives; otherwise the source is cancelled here.
void PlaybackController::resolve(const Track& track, std::function<void(Resolution)> completion) {
    std::weak_ptr<int> alive = alive_;
    resolver_(track, [alive, &executor = executor_, completion = std::move(completion)](Resolution result) {
        executor.post([alive, completion, result = std::move(result)]() mutable {
            if (alive.lock()) {
                completion(std::move(result));
            } else {
                cancelSource(result);
            }
        });
    });
}

// MARK: engine events and status

void PlaybackController::handleEvent(const EngineEvent& event) {
    // The payload's type selects the handle() overload, so a new kind of event needs one of its
    // own.
    std::visit([this](const auto& payload) { handle(payload); }, event);
}

void PlaybackController::handle(const engineEvent::Ready& event) {
    if (event.token != currentToken_) {
        return;
    }
    assign(info_, std::optional(event.info), PlaybackProperty::info);
    // An engine that knows no length leaves the catalogue's in place.
    if (event.info.duration() > 0) {
        assign(duration_, event.info.duration(), PlaybackProperty::duration);
    }
    // A track that opened ends the run of failures.
    consecutiveFailures_ = 0;
    prepareFollowUp();
}

// The engine has already gone over to the prepared track, so the controller catches up without
// loading anything: it closes the old record, moves the queue and takes over the new token.
void PlaybackController::handle(const engineEvent::Advanced& event) {
    const auto found = tokens_.find(event.to);
    if (found == tokens_.end() || event.to == currentToken_) {
        return;
    }
    // A copy, because tokens_ is replaced below while this entry is still needed.
    Loaded loaded = found->second;
    loaded.handedAsNext = false;
    // Before the jump and the new source kind, so the record names the track that ended and where
    // it came from.
    closePlayRecord(true);
    const auto& items = queue_.items();
    if (std::ranges::none_of(items, [&](const QueueItem& item) { return item.id == loaded.itemID; })) {
        // Removed while its start could no longer be undone: it is not shown, and the queue goes on to
        // what follows now.
        moveOnAfterEnd(true);
        return;
    }
    // By id, since edits may have shifted the item's index since it was handed over.
    queue_.jump(loaded.itemID);
    notify(PlaybackProperty::queue);
    tokens_ = {{event.to, loaded}};
    currentToken_ = event.to;
    preparedToken_.reset();
    // Drops resolutions begun for the previous track, including its follow-up.
    ++loadGeneration_;
    assign(sourceKind_, loaded.kind, PlaybackProperty::sourceKind);
    assign(isRendition_, loaded.isRendition, PlaybackProperty::isRendition);
    assign(position_, 0.0, PlaybackProperty::position);
    listened_ = {};
    assign(info_, std::optional<DecoderInfo>(), PlaybackProperty::info);
    assign(duration_, catalogueDuration(), PlaybackProperty::duration);
    bumpRevision();
    trackChanged();
    prepareFollowUp();
}

void PlaybackController::handle(const engineEvent::Finished& event) {
    if (event.token != currentToken_) {
        return;
    }
    closePlayRecord(true);
    moveOnAfterEnd(false);
}

// The current track ended by itself: the item that follows starts, or playback ends there.
// `enginePlaysOn`: the engine went on to a track the controller does not follow, so it must stop.
void PlaybackController::moveOnAfterEnd(bool enginePlaysOn) {
    const auto target = nextPlayableIndex(true);
    if (!target) {
        if (enginePlaysOn) {
            engine_.stop();
        }
        // The queue stays on its last item with the position at 0, so resume() plays that item
        // from its beginning.
        unload();
        assign(position_, 0.0, PlaybackProperty::position);
        bumpRevision();
        trackChanged();
        return;
    }
    queue_.jump(*target);
    notify(PlaybackProperty::queue);
    // The failure count is left alone here; only a track that opens, play() or a chosen item
    // resets it.
    loadCurrent(0);
}

void PlaybackController::handle(const engineEvent::Failed& event) {
    if (event.token != currentToken_) {
        return;
    }
    handleFailure(event.error);
}

void PlaybackController::handle(const engineEvent::OutputChanged&) {
    assign(outputSampleRate_, engine_.outputSampleRate(), PlaybackProperty::outputSampleRate);
    // The engine dropped its prepared deck when it reconnected.
    prepareFollowUp();
}

// Copies the engine's status into the published properties and adds up listening time. The time
// comes from the clock and not from the position, so seeking forward adds nothing.
void PlaybackController::poll() {
    const Clock::SteadyTime now = clock_.steadyNow();
    const auto elapsed = now - lastPoll_;
    // Updated before the early returns, so time spent with nothing loaded is not credited to the
    // next track.
    lastPoll_ = now;
    if (!currentToken_) {
        return;
    }
    const EngineStatus status = engine_.status();
    // While a new track is being resolved the engine may still report the previous one, whose
    // position must not overwrite the new track's.
    if (status.token != currentToken_) {
        return;
    }
    // Compared with the last published position, so small steps add up: 0.03 s is held back, and
    // 0.06 s at the next poll is published.
    if (status.info && std::abs(status.position - position_) > positionStep) {
        assign(position_, status.position, PlaybackProperty::position);
    }
    if (status.duration > 0) {
        assign(duration_, status.duration, PlaybackProperty::duration);
    }
    assign(isBuffering_, status.isBuffering, PlaybackProperty::isBuffering);
    if (std::abs(status.bufferedFraction - bufferedFraction_) > bufferedStep) {
        assign(bufferedFraction_, status.bufferedFraction, PlaybackProperty::bufferedFraction);
    }
    assign(outputSampleRate_, status.outputSampleRate, PlaybackProperty::outputSampleRate);
    if (status.info) {
        assign(info_, status.info, PlaybackProperty::info);
    }
    // A long gap, as after the machine slept or the thread was blocked, is left out entirely,
    // because how much of it was heard is unknown.
    if (isPlaying_ && !status.isBuffering && elapsed < sleepGap) {
        listened_ += elapsed;
    }
}

// MARK: snapshot

PlaybackSnapshot PlaybackController::snapshot() const {
    PlaybackSnapshot saved;
    saved.position = position_;
    saved.shuffle = queue_.shuffle();
    saved.repeatMode = std::string(text(queue_.repeatMode()));
    std::int64_t keptBeforeCurrent = 0;
    const auto& items = queue_.items();
    saved.trackIDs.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Opened files are left out, which shifts the indexes of the items behind them.
        if (items[i].track.externalFileURL) {
            continue;
        }
        if (std::int64_t(i) < queue_.index()) {
            ++keptBeforeCurrent;
        }
        saved.trackIDs.push_back(items[i].track.id);
    }
    // The index counts kept items only. An opened file cannot be restored, so the snapshot points
    // at the kept item that follows it (or the last one), from its beginning.
    saved.index = keptBeforeCurrent;
    const QueueItem* item = queue_.current();
    if (item && item->track.externalFileURL) {
        // With a, file, b and the file current, one item is kept before it, so the index 1 means
        // b. With a, b, file the count 2 is past the end and becomes 1, again b. If nothing was
        // kept the index is 0.
        saved.index =
            std::min(keptBeforeCurrent, std::max<std::int64_t>(std::int64_t(saved.trackIDs.size()) - 1, 0));
        saved.position = 0;
    }
    return saved;
}

// Puts the saved queue back without loading or playing anything; resume() later loads the current
// item at the restored position. An empty track list changes nothing.
void PlaybackController::restore(const PlaybackSnapshot& snapshot, const std::vector<Track>& tracks) {
    if (tracks.empty()) {
        return;
    }
    // An index past the end becomes the last track: 7 with 5 tracks gives 4. The tracks are set
    // unshuffled to keep the order given, and the saved shuffle flag is passed on separately.
    queue_.set(tracks, std::min(snapshot.index, std::int64_t(tracks.size()) - 1), false);
    queue_.markShuffled(snapshot.shuffle);
    queue_.setRepeatMode(repeatModeFromText(snapshot.repeatMode).value_or(RepeatMode::off));
    notify(PlaybackProperty::queue);
    assign(position_, snapshot.position, PlaybackProperty::position);
    // Has to follow the queue's change, as it reads the current item.
    assign(duration_, catalogueDuration(), PlaybackProperty::duration);
    unload();
    bumpRevision();
    trackChanged();
}

// MARK: publishing

void PlaybackController::notify(PlaybackProperty property) {
    // By index: an observer may add another.
    for (std::size_t i = 0; i < observers_.size(); ++i) { // NOLINT(modernize-loop-convert)
        observers_[i](property);
    }
}

void PlaybackController::bumpRevision() {
    ++revision_;
    notify(PlaybackProperty::revision);
}

// Also runs when playback ends or the queue is cleared, so the hook cannot assume that a new track
// has started.
void PlaybackController::trackChanged() {
    if (onTrackChanged_) {
        onTrackChanged_();
    }
}

double PlaybackController::catalogueDuration() const {
    const Track* track = currentTrack();
    // Converted to double before dividing, so 215500 ms gives 215.5 s; 0 stands for no current
    // track.
    return track ? double(track->durationMs) / 1000 : 0;
}

} // namespace lyrelle
