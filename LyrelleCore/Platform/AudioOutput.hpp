#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace lyrelle {

class RenderSource;

// Where the graph's sound goes: a device stream that pulls audio by calling the source on its own
// real-time thread.
//
// Threading: every member may be called from any thread and returns at once. The source is called
// on the output's real-time thread only. `onConfigurationChange` (given to makeAudioOutput) runs on
// the output's own control thread when the stream's format, state or target changed; it must return
// quickly and must not call back into the output.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;

    // The rate the graph runs at, in Hz; 0 while it is not known yet.
    virtual double sampleRate() const = 0;
    // Starts pulling audio; does nothing when it already runs.
    virtual void start() = 0;
    // Stops pulling audio until the next `start`, so that the device may go to sleep; does nothing
    // when it does not run.
    virtual void pause() = 0;
    virtual bool isRunning() const = 0;
    // Moves the stream to the sink with this id; false when there is none. Reports no configuration
    // change: the caller reconnects the graph itself.
    virtual bool setDevice(std::uint32_t id) = 0;
    // Asks the sink to run at `rate`; true once confirmed, within a second.
    virtual bool requestSampleRate(double rate) = 0;
};

// The PipeWire stream when a PipeWire daemon answers, else a silent output (logged once). The
// source must outlive the output.
std::unique_ptr<AudioOutput> makeAudioOutput(RenderSource& source,
                                             std::function<void()> onConfigurationChange);

} // namespace lyrelle
