/*
 * Formats the equaliser's gains and converts between gains and slider positions. fraction places a
 * gain on the slider; dragValue goes the other way and passes its result through snapped.
 */
#include "Views/Settings/EqualiserRules.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace lyrelle::EqualiserRules {

QString eqBandLabel(float hertz) {
    if (hertz >= 1000) {
        return QString::number(std::trunc(hertz / 1000), 'f', 0) + QStringLiteral(" k");
    }
    return QString::number(std::trunc(hertz), 'f', 0);
}

QString gainText(double decibels) {
    // to_chars with a precision rounds the exact binary value to nearest, ties to even, as glibc's
    // printf does.
    char buffer[400];
    // The largest double has 309 digits before the point, so 400 characters are enough for any
    // value and its sign.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, decibels, std::chars_format::fixed, 0).ptr;
    QString text = QString::fromLatin1(buffer, end - buffer);
    return text.startsWith(u'-') ? text : QStringLiteral("+") + text;
}

QString spokenGain(double decibels) {
    // "+ 0.0" turns the -0 of a gain between -1 and 0 into 0.
    return QString::number(std::trunc(decibels) + 0.0, 'f', 0) + QStringLiteral(" décibels");
}

double adjustedGain(double decibels, int steps) {
    // One step up from 11.5 gives 12, not 12.5.
    return std::clamp(decibels + steps, lowestGain, highestGain);
}

double fraction(double value, double lower, double upper) {
    return (value - lower) / (upper - lower);
}

double snapped(double value) {
    // Wider than rounding alone would make it: 0.55 gives 0 instead of 0.5, while 0.6 gives 0.5.
    if (std::abs(value) < 0.6) {
        return 0;
    }
    return std::round(2 * value) / 2;
}

double dragValue(double y, double height, double lower, double upper) {
    const double down = y / height;
    // The NaN test covers 0 / 0, a drag at the top of a slider with no height.
    const double up = down >= 1 || std::isnan(down) ? 0 : 1 - std::max(down, 0.0);
    return snapped(lower + (upper - lower) * up);
}

bool controlsEnabled(bool eqEnabled, bool directMode) {
    return eqEnabled && !directMode;
}

double sliderRowOpacity(bool eqEnabled, bool directMode) {
    return controlsEnabled(eqEnabled, directMode) ? 1.0 : dimmedOpacity;
}

} // namespace lyrelle::EqualiserRules
