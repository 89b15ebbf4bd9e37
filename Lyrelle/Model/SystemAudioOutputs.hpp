#pragma once

#include "Model/AudioOutputs.hpp"
#include "Platform/AudioOutputManager.hpp"

namespace lyrelle {

class AudioEngine;

// The PipeWire outputs of this computer and the engine that plays on them.
//
// Threading: as AudioOutputs; the change callback runs on "lyrelle.audio.devices".
class SystemAudioOutputs final : public AudioOutputs {
public:
    // `engine` must outlive this object.
    explicit SystemAudioOutputs(AudioEngine& engine);

    std::vector<OutputDevice> outputDevices() const override { return manager_.outputDevices(); }
    std::uint32_t defaultOutputID() const override { return manager_.defaultOutputID(); }
    std::optional<OutputDevice> device(std::string_view uid) const override { return manager_.device(uid); }
    double sampleRate(std::uint32_t id) const override { return manager_.sampleRate(id); }
    bool setSampleRate(std::uint32_t id, double rate) override { return manager_.setSampleRate(id, rate); }
    bool setOutputDevice(std::uint32_t id) override;
    void observe(std::function<void()> onChange) override { manager_.observe(std::move(onChange)); }

private:
    AudioEngine& engine_;
    AudioOutputManager manager_;
};

} // namespace lyrelle
