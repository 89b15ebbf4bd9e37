#pragma once

#include "Audio/ScheduledBuffer.hpp"
#include "Audio/SpscRing.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

namespace lyrelle {

// One deck's player: plays the buffers scheduled on it, in order, into the graph.
//
// Threading: the control side (schedule, play, pause, stop, setVolume, takeCompletion and the
// readers) is used by one thread at a time; the engine calls it under its lock. `render` and
// `hasEnded` run on the real-time thread only and never allocate, lock or block. Buffers travel
// through lock-free rings; commands are atomics read at the start of every quantum.
//
// Time: the player counts, per epoch, the track frames it actually took from scheduled buffers. A
// `stop` starts a new epoch; until the real-time side has seen it, `sampleTime` reports nothing, so
// a stop that was not yet rendered never shows the previous epoch's time.
class DeckPlayer {
public:
    enum class StartMode : std::uint8_t { paused, now, afterOtherDeck };

    DeckPlayer() = default;
    ~DeckPlayer();
    DeckPlayer(const DeckPlayer&) = delete;
    DeckPlayer& operator=(const DeckPlayer&) = delete;

    // Control side.
    // Queues a buffer for the current epoch (its `epoch` is overwritten); false when the ring is full.
    bool schedule(std::unique_ptr<ScheduledBuffer> buffer);
    // Queues the end-of-data marker; its completion says that everything before it has been rendered.
    bool scheduleEnd();
    // Whether a buffer and an end marker still fit. Buffers of earlier epochs keep their slots until the
    // real-time side has flushed them, so a deck that is not rendered can run out of room.
    bool hasRoom() const { return scheduled_.room() >= 2; }
    void play() { startMode_.store(StartMode::now, std::memory_order_release); }
    // Starts on the frame right after the other deck reaches its end-of-data marker.
    void playAfterOtherDeck() { startMode_.store(StartMode::afterOtherDeck, std::memory_order_release); }
    void pause() { startMode_.store(StartMode::paused, std::memory_order_release); }
    // Pauses, drops every scheduled buffer and starts a new epoch whose time counts from 0.
    void stop(std::uint64_t epoch);
    // The deck's volume; the real-time side ramps to it across one quantum.
    void setVolume(float volume) { volume_.store(volume, std::memory_order_relaxed); }
    float volume() const { return volume_.load(std::memory_order_relaxed); }
    bool isPlaying() const { return startMode_.load(std::memory_order_acquire) != StartMode::paused; }
    // The player has been told to play and is producing audio now (not waiting for the other deck).
    bool isRunning() const { return running_.load(std::memory_order_acquire); }
    std::uint64_t epoch() const { return epoch_.load(std::memory_order_relaxed); }
    // Track frames rendered in the current epoch, once the real-time side has acknowledged it.
    std::optional<std::int64_t> sampleTime() const;
    // The next returned buffer, if any; the caller frees it.
    std::unique_ptr<ScheduledBuffer> takeCompletion();

    // Real-time side. Adds this deck's audio times its volume to the mix; `startOffset` is the frame
    // at which a deck waiting for the other one starts in this quantum (none: it keeps waiting).
    // Returns the frame at which the end-of-data marker was reached, if it was in this quantum.
    struct Rendered {
        std::optional<std::uint32_t> endedAt;
        bool returnedBuffers = false;
    };
    Rendered render(float* left, float* right, std::uint32_t frames,
                    std::optional<std::uint32_t> startOffset) noexcept;
    StartMode startModeForRender() const noexcept { return startMode_.load(std::memory_order_acquire); }
    // The end-of-data marker of the current epoch has been rendered.
    bool hasEnded() const noexcept { return ended_; }

private:
    void retire(ScheduledBuffer* buffer, ScheduledBuffer::Completion completion) noexcept;
    void acknowledgeEpoch() noexcept;
    void publishTime() noexcept;

    static constexpr std::size_t ringCapacity = 64;
    SpscRing<ScheduledBuffer*, ringCapacity> scheduled_;
    SpscRing<ScheduledBuffer*, ringCapacity * 2> returned_;

    // Control-side state.
    std::atomic<std::uint64_t> epoch_ = 0;
    std::atomic<StartMode> startMode_ = StartMode::paused;
    std::atomic<float> volume_ = 1.0F;

    // Published by the real-time side: epoch (low 16 bits) and track frames (48 bits) in one word.
    std::atomic<std::uint64_t> time_ = 0;
    std::atomic<bool> running_ = false;

    // Real-time-side state.
    std::uint64_t seenEpoch_ = 0;
    ScheduledBuffer* current_ = nullptr;
    std::uint32_t offset_ = 0;
    std::int64_t framesBeforeCurrent_ = 0;
    float currentVolume_ = 1.0F;
    bool ended_ = false;
    bool startedAfterOther_ = false;
    // A buffer the return ring had no room for; retried before anything else is rendered.
    ScheduledBuffer* unreturned_ = nullptr;
    ScheduledBuffer::Completion unreturnedCompletion_ = ScheduledBuffer::Completion::consumed;
};

} // namespace lyrelle
