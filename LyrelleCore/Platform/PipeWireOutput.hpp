#pragma once

#include "Platform/AudioOutput.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

struct spa_pod;

namespace lyrelle {

// One PipeWire playback stream (media role Music), float stereo at the graph's rate, whose process
// callback pulls the source.
//
// Threading: the stream lives on its own PipeWire thread loop ("lyrelle.audio.output"); members take
// the loop's lock and return at once. The process callback runs on PipeWire's real-time data thread.
// A new negotiated rate, a stream that fails or disconnects, and a graph whose clock rate no longer
// matches the stream (it was moved to another device) are reported through onConfigurationChange, on
// the loop's thread; in the last case the stream first asks for the graph's new rate, so that the
// graph keeps running at the device's rate. `setDevice` and `requestSampleRate` wait for the daemon's
// answer (a round trip, at most a second for a rate).
class PipeWireOutput final : public AudioOutput {
public:
    // Nothing when no PipeWire daemon answers.
    static std::unique_ptr<PipeWireOutput> connect(RenderSource& source,
                                                   std::function<void()> onConfigurationChange);
    ~PipeWireOutput() override;
    PipeWireOutput(const PipeWireOutput&) = delete;
    PipeWireOutput& operator=(const PipeWireOutput&) = delete;

    double sampleRate() const override { return rate_.load(); }
    void start() override;
    void pause() override;
    bool isRunning() const override { return active_.load(); }
    bool setDevice(std::uint32_t id) override;
    bool requestSampleRate(double rate) override;

private:
    struct Handles;
    PipeWireOutput(RenderSource& source, std::function<void()> onConfigurationChange);
    bool open();
    int connectStream(bool active);
    // With the loop locked; a null value removes the key.
    void setStreamProperty(const char* key, const char* value);
    bool graphRunsAt(std::uint32_t rate) const;
    void requestFormat(std::uint32_t rate);
    void pauseForRateChange();

    static void onProcess(void* data);
    static void onParamChanged(void* data, std::uint32_t id, const spa_pod* param);
    static void onStateChanged(void* data, int oldState, int state, const char* error);
    static void onRateMismatch(void* data, std::uint64_t count);

    static constexpr std::uint32_t scratchFrames = 8192;

    RenderSource& source_;
    std::function<void()> onConfigurationChange_;
    std::unique_ptr<Handles> handles_;
    std::atomic<double> rate_ = 0;
    std::atomic<bool> active_ = false;
    // The initial negotiation is over: from now on a new rate is a configuration change.
    std::atomic<bool> opened_ = false;
    // A switch of device is under way (loop lock held): its disconnection is no configuration change.
    bool reconnecting_ = false;
    // Set by the data thread when the graph's clock rate differs from the stream's; cleared by the loop.
    std::atomic<bool> mismatchSignalled_ = false;
    std::atomic<std::uint32_t> graphRate_ = 0;
    std::array<float, scratchFrames> left_{};
    std::array<float, scratchFrames> right_{};
};

} // namespace lyrelle
