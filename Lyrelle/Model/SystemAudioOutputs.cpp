/*
 * Builds the output manager on the given engine and sends device choices straight to that engine.
 */
#include "Model/SystemAudioOutputs.hpp"

#include "Audio/AudioEngine.hpp"

namespace lyrelle {

SystemAudioOutputs::SystemAudioOutputs(AudioEngine& engine) : engine_(engine), manager_(engine) {}

bool SystemAudioOutputs::setOutputDevice(std::uint32_t id) {
    return engine_.setOutputDevice(id);
}

} // namespace lyrelle
