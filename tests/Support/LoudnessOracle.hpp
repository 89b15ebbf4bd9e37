#pragma once

#include <optional>
#include <vector>

namespace lyrelle::test {

// What an independent loudness library measures on planar PCM: integrated loudness (none when no block
// passes its gates) and sample peak, with every channel after the second marked unused.
struct OracleLoudness {
    std::optional<double> lufs;
    double peak = 0;
};

OracleLoudness oracleLoudness(const std::vector<std::vector<float>>& planes, int sampleRate);

} // namespace lyrelle::test
