#pragma once

#include "Model/AudioOutputs.hpp"

namespace lyrelle::bench {

// No device to list or switch, for benchmarks of the application model that never ask for one.
class NoOutputs final : public AudioOutputs {
public:
    std::vector<OutputDevice> outputDevices() const override { return {}; }
    std::uint32_t defaultOutputID() const override { return 0; }
    std::optional<OutputDevice> device(std::string_view) const override { return std::nullopt; }
    double sampleRate(std::uint32_t) const override { return 0; }
    bool setSampleRate(std::uint32_t, double) override { return false; }
    bool setOutputDevice(std::uint32_t) override { return false; }
    void observe(std::function<void()>) override {}
};

} // namespace lyrelle::bench
