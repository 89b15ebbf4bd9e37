#pragma once

#include "Base/ChangeStream.hpp"
#include "Platform/PathMonitor.hpp"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

namespace lyrelle {

// Whether the application may talk to the server: not forced offline by the user, the network path
// usable, and the server answering the last time it was contacted.
//
// Threading: isOnline, forcedOffline, setForcedOffline, noteFailure, noteSuccess and states may be
// called from any thread; one mutex guards the state and is never held while a probe runs or while a
// consumer reads its stream. A change is queued for every subscriber under that mutex (queuing never
// runs consumer code), so each subscriber sees the changes in the order they happened. start and stop are
// called by the owner, not concurrently with each other. The path monitor reports on its own thread
// ("lyrelle.connectivity"); the probe loop runs on a thread of its own. stop, and the destructor, end both
// and wait for them: a running probe is asked to stop through its stop token.
class Connectivity {
public:
    // Asks the server whether it is healthy; true only when it is. It should give up soon once the
    // token is stopped.
    using Probe = std::function<bool(std::stop_token)>;

    static constexpr std::chrono::seconds defaultProbeInterval{8};

    // Watches the system's network path once started.
    Connectivity();
    // Watches `pathMonitor` once started.
    explicit Connectivity(std::unique_ptr<PathMonitor> pathMonitor);
    ~Connectivity();
    Connectivity(const Connectivity&) = delete;
    Connectivity& operator=(const Connectivity&) = delete;

    bool isOnline() const;
    bool forcedOffline() const;
    void setForcedOffline(bool forced);
    // The server could not be reached, or answered 502, 503 or 504.
    void noteFailure();
    // The server gave any other HTTP answer.
    void noteSuccess();

    // A new subscriber: the current value first, then each change; only the newest value waits for a
    // slow consumer. Dropping the subscription ends it.
    ChangeStream<bool>::Subscription states();

    // Starts the path monitor and the probe loop: every `interval`, while the path is usable, the
    // user has not forced offline mode and the server is marked unreachable, `probe` runs, and its
    // true marks the server reachable. The first probe comes one full interval after start. A second
    // start replaces the monitor and the loop of the first.
    void start(Probe probe, std::chrono::steady_clock::duration interval = defaultProbeInterval);
    void stop();

private:
    struct State {
        bool reachable = true;
        bool pathSatisfied = true;
        bool forced = false;

        bool isOnline() const { return !forced && reachable && pathSatisfied; }
    };

    void change(bool State::*field, bool value);
    void probeLoop(std::stop_token stop, const Probe& probe, std::chrono::steady_clock::duration interval);

    mutable std::mutex mutex_;
    std::condition_variable_any probeSleep_;
    State state_;
    ChangeStream<bool> changes_;
    std::unique_ptr<PathMonitor> pathMonitor_;
    std::jthread probeThread_;
};

} // namespace lyrelle
