/*
 * Answers device questions from a table that the PipeWire mirror fills, and passes change notices
 * on to one replaceable callback. The table and the callback have a lock each, and neither is held
 * here while the rate requester or the callback runs.
 */
#include "Platform/AudioOutputManager.hpp"

#include "Base/Log.hpp"
#include "Platform/PipeWireDeviceMirror.hpp"
#include "Platform/RateRequester.hpp"

namespace lyrelle {

// The mirror works on the table, its lock and this object's callback. It is the last member, so
// those exist before it starts and are destroyed after it.
AudioOutputManager::AudioOutputManager(RateRequester& rates)
    : rates_(rates), mirror_(PipeWireDeviceMirror::start(table_, tableLock_, [this] { notifyChange(); })) {
    if (!mirror_) {
        Log::info("audio", "no PipeWire daemon answers: no output device is listed");
    }
}

// Defined here because deleting the mirror needs its complete type, which the header only
// declares.
AudioOutputManager::~AudioOutputManager() = default;

std::vector<OutputDevice> AudioOutputManager::outputDevices() const {
    const std::lock_guard lock(tableLock_);
    return table_.outputDevices();
}

std::uint32_t AudioOutputManager::defaultOutputID() const {
    const std::lock_guard lock(tableLock_);
    return table_.defaultOutputID();
}

std::optional<OutputDevice> AudioOutputManager::device(std::string_view uid) const {
    const std::lock_guard lock(tableLock_);
    return table_.device(uid);
}

double AudioOutputManager::sampleRate(std::uint32_t id) const {
    const std::lock_guard lock(tableLock_);
    const auto device = table_.device(id);
    return device ? device->sampleRate : 0;
}

std::vector<double> AudioOutputManager::availableSampleRates(std::uint32_t id) const {
    const std::lock_guard lock(tableLock_);
    const auto device = table_.device(id);
    return device ? device->availableSampleRates : std::vector<double>{};
}

bool AudioOutputManager::setSampleRate(std::uint32_t id, double rate) {
    std::optional<OutputDevice> device;
    {
        // Copies the device and lets the lock go, since the rate request below may block and would
        // hold up every read meanwhile.
        const std::lock_guard lock(tableLock_);
        device = table_.device(id);
    }
    if (!device) {
        return false;
    }
    switch (rateChangeFor(*device, rate)) {
    case RateChange::refused:
        return false;
    case RateChange::alreadySet:
        return true;
    case RateChange::requested:
        break;
    }
    return rates_.requestSampleRate(rate);
}

void AudioOutputManager::observe(std::function<void()> onChange) {
    const std::lock_guard lock(callbackLock_);
    onChange_ = std::move(onChange);
}

void AudioOutputManager::notifyChange() {
    std::function<void()> onChange;
    {
        const std::lock_guard lock(callbackLock_);
        // Calls a copy outside the lock, so that the callback may itself call observe without a
        // deadlock.
        onChange = onChange_;
    }
    if (onChange) {
        onChange();
    }
}

} // namespace lyrelle
