/*
 * Turns byte counts into a smoothed speed, at most one sample per interval; bytes reported in
 * between gather in sinceSample_ for the next one.
 */
#include "Storage/TransferPace.hpp"

namespace lyrelle {

std::optional<TransferPace::Sample> TransferPace::add(std::int64_t bytes, Clock::SteadyTime now) {
    sinceSample_ += bytes;
    const std::chrono::duration<double> elapsed = now - lastSample_;
    if (elapsed < sampleInterval) {
        return std::nullopt;
    }
    const double instant = double(sinceSample_) / elapsed.count();
    // From 0 the new speed is taken whole: 3000 bytes in 1.5 s start at 2000 per second.
    speed_ = speed_ == 0 ? instant : newestWeight * instant + (1 - newestWeight) * speed_;
    lastSample_ = now;
    sinceSample_ = 0;
    const bool storeDue = now - lastStore_ > storeInterval;
    if (storeDue) {
        lastStore_ = now;
    }
    return Sample{speed_, storeDue};
}

} // namespace lyrelle
