#pragma once

#include "Platform/OutputDevice.hpp"
#include "Platform/OutputDeviceTable.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

namespace lyrelle {

class PipeWireDeviceMirror;
class RateRequester;

// The audio outputs of this computer: the PipeWire sinks, which one is the default, their sample
// rates, and a callback when the list or the default changes.
//
// Threading: members may be called from any thread; reads answer from a mirror that PipeWire's events
// keep current and return at once. `setSampleRate` may block for up to a second while the rate is
// confirmed. The change callback runs on the manager's own thread ("lyrelle.audio.devices") with no
// lock of ours held; it may call the manager's reads, must hop to the interface's thread itself, and
// must not destroy the manager. Without a PipeWire daemon the manager lists nothing.
class AudioOutputManager {
public:
    static constexpr auto candidateSampleRates = OutputDeviceTable::candidateSampleRates;

    // `rates` moves a device's rate (the engine, whose stream the device plays); it must outlive the
    // manager.
    explicit AudioOutputManager(RateRequester& rates);
    ~AudioOutputManager();
    AudioOutputManager(const AudioOutputManager&) = delete;
    AudioOutputManager& operator=(const AudioOutputManager&) = delete;

    // The sinks with at least one channel, in the daemon's order.
    std::vector<OutputDevice> outputDevices() const;
    // 0 when there is no default sink.
    std::uint32_t defaultOutputID() const;
    std::optional<OutputDevice> device(std::string_view uid) const;
    // 0 when unknown.
    double sampleRate(std::uint32_t id) const;
    std::vector<double> availableSampleRates(std::uint32_t id) const;
    // False for a rate the device does not offer; true at once when it runs at the rate; otherwise
    // asks for it through our own stream and says whether the device was seen to follow. Only the
    // device that plays our stream can follow.
    bool setSampleRate(std::uint32_t id, double rate);
    // Replaces the change callback.
    void observe(std::function<void()> onChange);

private:
    void notifyChange();

    mutable std::mutex tableLock_;
    OutputDeviceTable table_;
    std::mutex callbackLock_;
    std::function<void()> onChange_;
    RateRequester& rates_;
    std::unique_ptr<PipeWireDeviceMirror> mirror_;
};

} // namespace lyrelle
