#pragma once

namespace lyrelle {

// Asks the device that plays our sound to run at a sample rate. Implemented by the engine, whose
// output stream is what the audio server listens to when choosing a device's rate.
class RateRequester {
public:
    virtual ~RateRequester() = default;
    // True once the device is confirmed to run at `rate`; may block for up to a second.
    virtual bool requestSampleRate(double rate) = 0;
};

} // namespace lyrelle
