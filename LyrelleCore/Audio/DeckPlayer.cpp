/*
 * Mixes one deck's queued stereo buffers into an output quantum and passes them back through a
 * second ring, so the render side never frees memory. The control side schedules buffers, reads
 * the position and collects completions. Each buffer carries the epoch current when it was
 * scheduled; stop publishes a new epoch, and the next render that gets past a held buffer flushes
 * whatever belongs to older ones. Position and epoch travel in one atomic word, so a reader can
 * tell a stale position from a current one.
 */
#include "Audio/DeckPlayer.hpp"

#include "Audio/FiniteSample.hpp"

#include <algorithm>

namespace lyrelle {
namespace {

constexpr std::uint64_t epochMask = 0xFFFF;
constexpr int epochShift = 48;
// The low 48 bits hold frames and the top 16 the epoch: epoch 3 at frame 1000 is 3 << 48 | 1000.
constexpr std::uint64_t framesMask = (std::uint64_t{1} << epochShift) - 1;

} // namespace

// Frees the buffers wherever they stand: playing, held back, waiting or returned. No render may
// still be running.
DeckPlayer::~DeckPlayer() {
    delete current_;
    delete unreturned_;
    while (auto buffer = scheduled_.pop()) {
        delete *buffer;
    }
    while (auto buffer = returned_.pop()) {
        delete *buffer;
    }
}

bool DeckPlayer::schedule(std::unique_ptr<ScheduledBuffer> buffer) {
    // Stamped before the push, since the render side may read the buffer as soon as it is in the
    // ring.
    buffer->epoch = epoch_.load(std::memory_order_relaxed);
    if (!scheduled_.push(buffer.get())) {
        // The ring is full; the buffer is still owned here and is freed on return.
        return false;
    }
    buffer.release(); // owned by the rings until takeCompletion hands it back
    return true;
}

bool DeckPlayer::scheduleEnd() {
    auto marker = std::make_unique<ScheduledBuffer>();
    marker->endOfData = true;
    return schedule(std::move(marker));
}

void DeckPlayer::stop(std::uint64_t epoch) {
    // Stored before the epoch, so a render that sees the new epoch also sees the pause and cannot
    // start the new epoch's buffers under the old start mode.
    startMode_.store(StartMode::paused, std::memory_order_release);
    epoch_.store(epoch, std::memory_order_release);
}

std::optional<std::int64_t> DeckPlayer::sampleTime() const {
    const std::uint64_t time = time_.load(std::memory_order_acquire);
    // Until a render has published under the current epoch, the stored position belongs to earlier
    // playback. Only the low 16 bits of the epoch are compared.
    if ((time >> epochShift) != (epoch_.load(std::memory_order_relaxed) & epochMask)) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(time & framesMask);
}

std::unique_ptr<ScheduledBuffer> DeckPlayer::takeCompletion() {
    auto buffer = returned_.pop();
    return buffer ? std::unique_ptr<ScheduledBuffer>(*buffer) : nullptr;
}

void DeckPlayer::retire(ScheduledBuffer* buffer, ScheduledBuffer::Completion completion) noexcept {
    // Callers never retire while a buffer is held, so at most one is ever held.
    buffer->completion = completion;
    // Once pushed, the buffer may be taken and freed by the control side, so nothing may touch it
    // afterwards.
    if (!returned_.push(buffer)) {
        // The control side is behind: hold the buffer and render nothing more until it goes back.
        unreturned_ = buffer;
        unreturnedCompletion_ = completion;
    }
}

// Brings the render side to the latest epoch: the playing buffer goes back as flushed, and the
// position, end and start state begin afresh.
void DeckPlayer::acknowledgeEpoch() noexcept {
    const std::uint64_t epoch = epoch_.load(std::memory_order_acquire);
    if (epoch == seenEpoch_) {
        return;
    }
    seenEpoch_ = epoch;
    if (current_ != nullptr) {
        retire(current_, ScheduledBuffer::Completion::flushed);
        current_ = nullptr;
    }
    offset_ = 0;
    framesBeforeCurrent_ = 0;
    ended_ = false;
    startedAfterOther_ = false;
}

void DeckPlayer::publishTime() noexcept {
    std::int64_t frames = framesBeforeCurrent_;
    if (current_ != nullptr && current_->frames > 0) {
        // Scales the played part of the buffer to track frames, which can differ from rendered
        // ones: with 441 track frames in 480 rendered, offset 240 counts as 220. Multiplying first
        // keeps the fraction from being cut to 0.
        frames += current_->trackFrames * offset_ / current_->frames;
    }
    time_.store(((seenEpoch_ & epochMask) << epochShift) | (static_cast<std::uint64_t>(frames) & framesMask),
                std::memory_order_release);
}

DeckPlayer::Rendered DeckPlayer::render(float* left, float* right, std::uint32_t frames,
                                        std::optional<std::uint32_t> startOffset) noexcept {
    Rendered rendered;
    if (unreturned_ != nullptr) {
        unreturned_->completion = unreturnedCompletion_;
        if (!returned_.push(unreturned_)) {
            // Nothing is mixed and no epoch is acknowledged until the held buffer fits into the
            // ring.
            running_.store(false, std::memory_order_release);
            return rendered;
        }
        unreturned_ = nullptr;
        rendered.returnedBuffers = true;
    }
    acknowledgeEpoch();

    // Buffers of an earlier epoch go back at once, even while paused.
    while (current_ == nullptr && unreturned_ == nullptr) {
        const auto front = scheduled_.peek();
        // Stops at the first buffer that is not outdated; this loop only clears old ones.
        if (!front || (*front)->epoch >= seenEpoch_) {
            break;
        }
        scheduled_.pop();
        retire(*front, ScheduledBuffer::Completion::flushed);
        rendered.returnedBuffers = true;
    }

    std::optional<std::uint32_t> start;
    switch (startMode_.load(std::memory_order_acquire)) {
    case StartMode::paused:
        break;
    case StartMode::now:
        start = 0;
        break;
    case StartMode::afterOtherDeck:
        if (startedAfterOther_) {
            start = 0;
        } else if (startOffset) {
            // The deck enters partway into this quantum, at the offset the caller gives. The flag
            // makes later quanta start at 0 without an offset, until a new epoch clears it.
            start = startOffset;
            startedAfterOther_ = true;
        }
        break;
    }
    const float target = volume_.load(std::memory_order_relaxed);
    // A deck that made no sound has nothing to ramp from: it starts at its volume (a crossfade's 0).
    const float from = running_.load(std::memory_order_relaxed) ? currentVolume_ : target;
    // The volume ramps over the whole quantum and reaches the target on its last frame: from 0 to
    // 1 in four frames, the gains are 0.25, 0.5, 0.75 and 1.
    const float step = frames > 0 ? (target - from) / static_cast<float>(frames) : 0.0F;
    currentVolume_ = target;

    // Without a start the loop is skipped, but the volume and the position below are still
    // updated.
    std::uint32_t at = start.value_or(frames);
    while (at < frames && !ended_ && unreturned_ == nullptr) {
        if (current_ == nullptr) {
            const auto front = scheduled_.peek();
            if (!front) {
                break; // ran dry: the rest of the quantum is silence
            }
            if ((*front)->epoch > seenEpoch_) {
                break; // scheduled for a stop this quantum has not seen yet
            }
            scheduled_.pop();
            if ((*front)->epoch < seenEpoch_) {
                retire(*front, ScheduledBuffer::Completion::flushed);
                rendered.returnedBuffers = true;
                continue;
            }
            current_ = *front;
            offset_ = 0;
        }
        // The marker carries no sound. It reports the exact frame at which the track ended, and
        // nothing further plays until a new epoch.
        if (current_->endOfData) {
            ended_ = true;
            rendered.endedAt = at;
            retire(current_, ScheduledBuffer::Completion::ended);
            current_ = nullptr;
            rendered.returnedBuffers = true;
            break;
        }
        // Limited by both the quantum and the buffer, so one quantum may span several buffers and
        // one buffer several quanta.
        const std::uint32_t count = std::min(frames - at, current_->frames - offset_);
        const float* sourceLeft = current_->left.data() + offset_;
        const float* sourceRight = current_->right.data() + offset_;
        if (step == 0.0F) {
            for (std::uint32_t i = 0; i < count; ++i) {
                // Adds to what the output already holds, so the caller must supply initialised
                // buffers.
                left[at + i] += finiteOrSilence(sourceLeft[i]) * target;
                right[at + i] += finiteOrSilence(sourceRight[i]) * target;
            }
        } else {
            for (std::uint32_t i = 0; i < count; ++i) {
                // Counted from the start of the quantum, not of the buffer, so the ramp runs on
                // smoothly across a buffer change.
                const float gain = from + step * static_cast<float>(at + i + 1);
                left[at + i] += finiteOrSilence(sourceLeft[i]) * gain;
                right[at + i] += finiteOrSilence(sourceRight[i]) * gain;
            }
        }
        at += count;
        offset_ += count;
        if (offset_ == current_->frames) {
            // Must precede retire, after which the buffer may no longer be read.
            framesBeforeCurrent_ += current_->trackFrames;
            retire(current_, ScheduledBuffer::Completion::consumed);
            current_ = nullptr;
            offset_ = 0;
            rendered.returnedBuffers = true;
        }
    }
    // A deck that ran dry still counts as running, so its next quantum ramps from the last volume.
    running_.store(start.has_value() && !ended_, std::memory_order_release);
    publishTime();
    return rendered;
}

} // namespace lyrelle
