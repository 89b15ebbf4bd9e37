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

    bool operator==(const LiveProgress&) const = default;
};

} // namespace lyrelle
