#pragma once

#include "Platform/AudioOutput.hpp"

#include <atomic>
#include <thread>

namespace lyrelle {

// A silent output for a computer without an audio server: a thread pulls the source at real-time
// pace and drops what it renders, so playback advances (positions move, tracks end) without sound.
// Threading: as AudioOutput; the pulling thread starts with `start` and ends with `pause` or the object.
class NullOutput final : public AudioOutput {
public:
    static constexpr double rate = 44100;

    explicit NullOutput(RenderSource& source) : source_(source) {}

    double sampleRate() const override { return rate; }
    void start() override;
    void pause() override;
    bool isRunning() const override { return running_.load(); }
    bool setDevice(std::uint32_t) override { return false; }
    bool requestSampleRate(double) override { return false; }

private:
    void pull(std::stop_token stop);

    RenderSource& source_;
    std::atomic<bool> running_ = false;
    std::jthread thread_;
};

} // namespace lyrelle
