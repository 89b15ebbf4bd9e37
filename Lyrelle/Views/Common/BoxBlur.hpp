#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

namespace lyrelle {

// Blurs `pixels`, rows of `width` pixels of `Channels` values each, in place: `passes` box passes of
// `radius` along the rows, then along the columns, each time. Three passes come close to a Gaussian.
// Beyond the edges every value is 0, so that a shape fades out rather than spreading its border.
template <std::size_t Channels>
void boxBlur(std::vector<std::array<float, Channels>>& pixels, int width, int height, int radius,
             int passes = 3) {
    using Pixel = std::array<float, Channels>;
    std::vector<Pixel> line(std::size_t(std::max(width, height)));
    const float window = float(2 * radius + 1);
    // One pass over `count` pixels `step` apart from `first`.
    const auto pass = [&](std::size_t first, std::size_t step, int count) {
        for (int i = 0; i < count; ++i) {
            line[std::size_t(i)] = pixels[first + std::size_t(i) * step];
        }
        Pixel sum{};
        const auto add = [&](int at, float sign) {
            if (at >= 0 && at < count) {
                for (std::size_t c = 0; c < Channels; ++c) {
                    sum[c] += sign * line[std::size_t(at)][c];
                }
            }
        };
        for (int i = -radius; i <= radius; ++i) {
            add(i, 1);
        }
        for (int i = 0; i < count; ++i) {
            Pixel& out = pixels[first + std::size_t(i) * step];
            for (std::size_t c = 0; c < Channels; ++c) {
                out[c] = sum[c] / window;
            }
            add(i + radius + 1, 1);
            add(i - radius, -1);
        }
    };
    for (int round = 0; round < passes; ++round) {
        for (int y = 0; y < height; ++y) {
            pass(std::size_t(y) * std::size_t(width), 1, width);
        }
        for (int x = 0; x < width; ++x) {
            pass(std::size_t(x), std::size_t(width), height);
        }
    }
}

} // namespace lyrelle
