/*
 * Chooses where sound goes by trying PipeWire first and falling back to silence.
 */
#include "Platform/AudioOutput.hpp"

#include "Base/Log.hpp"
#include "Platform/NullOutput.hpp"
#include "Platform/PipeWireOutput.hpp"

namespace lyrelle {

std::unique_ptr<AudioOutput> makeAudioOutput(RenderSource& source,
                                             std::function<void()> onConfigurationChange) {
    if (auto output = PipeWireOutput::connect(source, std::move(onConfigurationChange))) {
        return output;
    }
    Log::info("audio", "no PipeWire daemon answers: playing to a silent output");
    // The silent output is given the source alone, so it has no callback to report configuration
    // changes through.
    return std::make_unique<NullOutput>(source);
}

} // namespace lyrelle
