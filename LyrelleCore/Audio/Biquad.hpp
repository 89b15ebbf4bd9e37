#pragma once

namespace lyrelle {

// One second-order filter section with a0 normalised to 1, run in transposed direct form II in double
// precision: the loudness filters have poles close to the unit circle, where single precision drifts.
struct Biquad {
    double b0 = 1;
    double b1 = 0;
    double b2 = 0;
    double a1 = 0;
    double a2 = 0;
    double z1 = 0;
    double z2 = 0;

    double process(double x) noexcept {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

} // namespace lyrelle
