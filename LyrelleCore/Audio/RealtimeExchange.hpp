#pragma once

#include "Audio/SpscRing.hpp"

#include <atomic>
#include <memory>

namespace lyrelle {

// Hands immutable parameter blocks from a control thread to the real-time thread.
//
// Threading: `publish` is called by one control thread at a time, `current` by the real-time thread
// only. The real-time side takes a new block by an atomic exchange and retires the block it used
// through a lock-free ring; the control side frees retired blocks at its next publish, so the
// real-time thread never frees memory.
template <class T> class RealtimeExchange {
public:
    explicit RealtimeExchange(std::unique_ptr<T> initial) : current_(initial.release()) {}
    ~RealtimeExchange() {
        freeRetired();
        delete pending_.load();
        delete current_;
    }
    RealtimeExchange(const RealtimeExchange&) = delete;
    RealtimeExchange& operator=(const RealtimeExchange&) = delete;

    void publish(std::unique_ptr<T> block) {
        freeRetired();
        // A block the real-time side never took is still ours.
        delete pending_.exchange(block.release(), std::memory_order_acq_rel);
    }

    // Real-time side: the newest published block.
    const T& current() noexcept {
        if (T* next = pending_.exchange(nullptr, std::memory_order_acq_rel)) {
            // At most one block is retired between two publishes, and every publish empties the ring
            // first, so it always has room.
            retired_.push(current_);
            current_ = next;
        }
        return *current_;
    }

private:
    void freeRetired() {
        while (auto block = retired_.pop()) {
            delete *block;
        }
    }

    T* current_;
    std::atomic<T*> pending_ = nullptr;
    SpscRing<T*, 8> retired_;
};

} // namespace lyrelle
