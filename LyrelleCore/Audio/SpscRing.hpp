#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <optional>

namespace lyrelle {

// A bounded single-producer single-consumer ring of small trivially copyable values.
//
// Threading: one producer thread at a time (callers that produce from several threads serialise
// themselves, for instance under one lock) and one consumer thread. Neither side allocates, locks or
// waits, so the real-time thread may take either role.
template <class T, std::size_t Capacity> class SpscRing {
    static_assert((Capacity & (Capacity - 1)) == 0, "capacity must be a power of two");

public:
    // False when the ring is full; the value is then not queued.
    bool push(const T& value) noexcept {
        const std::size_t head = head_.load(std::memory_order_relaxed);
        if (head - tail_.load(std::memory_order_acquire) == Capacity) {
            return false;
        }
        slots_[head & (Capacity - 1)] = value;
        head_.store(head + 1, std::memory_order_release);
        return true;
    }

    std::optional<T> pop() noexcept {
        const std::size_t tail = tail_.load(std::memory_order_relaxed);
        if (tail == head_.load(std::memory_order_acquire)) {
            return std::nullopt;
        }
        T value = slots_[tail & (Capacity - 1)];
        tail_.store(tail + 1, std::memory_order_release);
        return value;
    }

    // Free slots as the producer sees them (the consumer may free more meanwhile).
    std::size_t room() const noexcept {
        return Capacity - (head_.load(std::memory_order_relaxed) - tail_.load(std::memory_order_acquire));
    }

    // The oldest value without taking it (consumer side).
    std::optional<T> peek() const noexcept {
        const std::size_t tail = tail_.load(std::memory_order_relaxed);
        if (tail == head_.load(std::memory_order_acquire)) {
            return std::nullopt;
        }
        return slots_[tail & (Capacity - 1)];
    }

private:
    std::array<T, Capacity> slots_{};
    alignas(64) std::atomic<std::size_t> head_ = 0;
    alignas(64) std::atomic<std::size_t> tail_ = 0;
};

} // namespace lyrelle
