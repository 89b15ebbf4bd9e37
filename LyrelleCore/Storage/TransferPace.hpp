#pragma once

#include "Base/Clock.hpp"

#include <chrono>
#include <cstdint>
#include <optional>

namespace lyrelle {

// The pace of one download's body: its speed, sampled at most every half second and smoothed, and
// whether the row's byte counts are due in the store (more than 2 s after the last write, judged at
// a sample). The transfer feeds it each chunk's size and arrival time; one sample costs the views one
// look at the live figures, one store write a statement, so both stay rare whatever the chunk size.
class TransferPace {
public:
    static constexpr std::chrono::milliseconds sampleInterval{500};
    static constexpr std::chrono::seconds storeInterval{2};
    // The newest sample's share of the smoothed speed.
    static constexpr double newestWeight = 0.4;

    struct Sample {
        double bytesPerSecond = 0;
        bool storeDue = false;

        bool operator==(const Sample&) const = default;
    };

    // The body starts at `start`.
    explicit TransferPace(Clock::SteadyTime start) : lastSample_(start), lastStore_(start) {}

    // `bytes` more arrived at `now`. A sample once sampleInterval has passed since the previous one
    // (or the start): the first gives the speed over that time, each later one mixes its own speed
    // with the smoothed one.
    std::optional<Sample> add(std::int64_t bytes, Clock::SteadyTime now);

private:
    Clock::SteadyTime lastSample_;
    Clock::SteadyTime lastStore_;
    std::int64_t sinceSample_ = 0;
    double speed_ = 0;
};

} // namespace lyrelle
