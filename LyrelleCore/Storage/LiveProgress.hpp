#pragma once

#include <algorithm>
#include <cstdint>

namespace lyrelle {

// How far one running download has come.
struct LiveProgress {
    // Bytes in the partial file, resumed bytes included.
    std::int64_t received = 0;
    // The file's expected size.
    std::int64_t total = 0;
    // Smoothed speed; 0 once the body has been received.
    double bytesPerSecond = 0;

    // received / total, at most 1; 0 while the size is unknown.
    double fraction() const { return total <= 0 ? 0.0 : std::min(1.0, double(received) / double(total)); }
    // received / total in whole percent, truncated and worked out in integers, so that 29 of 100 is
    // 29 where the fraction times 100 gives 28.999…; 0 while the size is unknown, at most 100.
    std::int64_t percent() const {
        if (total <= 0 || received <= 0) {
            return 0;
        }
        if (received >= total) {
            return 100;
        }
        // 128 bits hold received × 100 whatever the sizes.
        return static_cast<std::int64_t>(static_cast<unsigned __int128>(received) * 100U /
                                         static_cast<unsigned __int128>(total));
    }

    bool operator==(const LiveProgress&) const = default;
};

} // namespace lyrelle
