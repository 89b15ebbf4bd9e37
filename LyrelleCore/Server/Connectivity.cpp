#include "Server/Connectivity.hpp"

#include "Platform/NetlinkPathMonitor.hpp"

namespace lyrelle {

namespace {

// A probe that fails in any way only means that the server is not back yet.
bool healthy(const Connectivity::Probe& probe, std::stop_token stop) {
    try {
        return probe(std::move(stop));
    } catch (...) {
        return false;
    }
}

} // namespace

Connectivity::Connectivity() : Connectivity(std::make_unique<NetlinkPathMonitor>()) {}

Connectivity::Connectivity(std::unique_ptr<PathMonitor> pathMonitor) : pathMonitor_(std::move(pathMonitor)) {}

Connectivity::~Connectivity() {
    stop();
}

bool Connectivity::isOnline() const {
    std::lock_guard lock(mutex_);
    return state_.isOnline();
}

bool Connectivity::forcedOffline() const {
    std::lock_guard lock(mutex_);
    return state_.forced;
}

void Connectivity::setForcedOffline(bool forced) {
    change(&State::forced, forced);
}

void Connectivity::noteFailure() {
    change(&State::reachable, false);
}

void Connectivity::noteSuccess() {
    change(&State::reachable, true);
}

// Publishing only queues the value for each consumer and never runs consumer code, so it happens
// under the lock: subscribers then see changes in the order they were made, and a subscriber added
// during a change gets either the old value followed by the new one, or the new one alone.
void Connectivity::change(bool State::*field, bool value) {
    std::lock_guard lock(mutex_);
    const bool wasOnline = state_.isOnline();
    state_.*field = value;
    const bool online = state_.isOnline();
    if (online != wasOnline) {
        changes_.publish(online);
    }
}

ChangeStream<bool>::Subscription Connectivity::states() {
    std::lock_guard lock(mutex_);
    return changes_.subscribe(1, state_.isOnline());
}

void Connectivity::start(Probe probe, std::chrono::steady_clock::duration interval) {
    stop();
    pathMonitor_->start([this](bool satisfied) { change(&State::pathSatisfied, satisfied); });
    probeThread_ = std::jthread([this, probe = std::move(probe), interval](std::stop_token stop) {
        probeLoop(stop, probe, interval);
    });
}

void Connectivity::stop() {
    pathMonitor_->stop();
    if (probeThread_.joinable()) {
        probeThread_.request_stop();
        probeThread_.join();
    }
}

void Connectivity::probeLoop(std::stop_token stop, const Probe& probe,
                             std::chrono::steady_clock::duration interval) {
    while (true) {
        {
            std::unique_lock lock(mutex_);
            // Sleeps the whole interval: nothing but stop ends the wait early.
            probeSleep_.wait_for(lock, stop, interval, [] { return false; });
            if (stop.stop_requested()) {
                return;
            }
            if (state_.forced || !state_.pathSatisfied || state_.reachable) {
                continue;
            }
        }
        if (healthy(probe, stop) && !stop.stop_requested()) {
            noteSuccess();
        }
    }
}

} // namespace lyrelle
