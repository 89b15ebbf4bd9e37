#pragma once

namespace lyrelle {

// Marks the current thread as running the audio render path for the scope's lifetime.
//
// The render path must not allocate, take a lock another thread may hold, or log. Nothing here
// enforces that in the shipped program; the test build replaces the global allocator and checks the
// engine's lock against `isRendering` so that any breach aborts the test.
class RealtimeScope {
public:
    RealtimeScope() noexcept;
    ~RealtimeScope();
    RealtimeScope(const RealtimeScope&) = delete;
    RealtimeScope& operator=(const RealtimeScope&) = delete;

    static bool isRendering() noexcept;

private:
    bool outer_;
};

} // namespace lyrelle

namespace lyrelle {

// A mutex that refuses to be taken on the render path: taking it there ends the process, so a
// breach of the real-time rules shows up in the first test that renders.
template <class Mutex> class RealtimeCheckedMutex {
public:
    void lock() {
        refuseOnRenderPath();
        mutex_.lock();
    }
    bool try_lock() {
        refuseOnRenderPath();
        return mutex_.try_lock();
    }
    void unlock() { mutex_.unlock(); }

private:
    static void refuseOnRenderPath();
    Mutex mutex_;
};

[[noreturn]] void abortLockOnRenderPath() noexcept;

template <class Mutex> void RealtimeCheckedMutex<Mutex>::refuseOnRenderPath() {
    if (RealtimeScope::isRendering()) {
        abortLockOnRenderPath();
    }
}

} // namespace lyrelle
