#pragma once

#include "Platform/OutputDevice.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace lyrelle {

// The audio outputs as the application model drives them: the devices, their rates, and which one
// the player sounds on.
//
// Threading: every member may be called from any thread. `setSampleRate` may block for a few
// hundred milliseconds, so the model calls it off the main thread; the others return at once. The
// change callback runs on a thread of the implementation's own.
class AudioOutputs {
public:
    virtual ~AudioOutputs() = default;

    virtual std::vector<OutputDevice> outputDevices() const = 0;
    // 0 when there is no default device.
    virtual std::uint32_t defaultOutputID() const = 0;
    virtual std::optional<OutputDevice> device(std::string_view uid) const = 0;
    // 0 when unknown.
    virtual double sampleRate(std::uint32_t id) const = 0;
    // Whether the device was seen to run at `rate`.
    virtual bool setSampleRate(std::uint32_t id, double rate) = 0;
    // Moves the player's sound to the device; false when it could not.
    virtual bool setOutputDevice(std::uint32_t id) = 0;
    // Replaces the callback run when the list or the default device changes.
    virtual void observe(std::function<void()> onChange) = 0;
};

} // namespace lyrelle
