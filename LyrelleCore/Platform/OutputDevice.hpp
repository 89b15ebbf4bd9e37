#pragma once

#include "Base/HashCombine.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace lyrelle {

// One audio output the user can pick, as listed at one moment.
struct OutputDevice {
    std::uint32_t id = 0; // valid for the audio server's session only
    std::string uid;      // persistent: what the settings keep
    std::string name;
    double sampleRate = 0; // Hz; 0 when unknown
    std::vector<double> availableSampleRates;
    std::string transport; // French label of the connection; empty when unknown
    bool isDefault = false;

    friend bool operator==(const OutputDevice&, const OutputDevice&) = default;
};

} // namespace lyrelle

template <> struct std::hash<lyrelle::OutputDevice> {
    std::size_t operator()(const lyrelle::OutputDevice& device) const {
        return lyrelle::HashCombine::of(device.id, device.uid, device.name, device.sampleRate,
                                        device.availableSampleRates, device.transport, device.isDefault);
    }
};
