#pragma once

#include <QString>

// What the equaliser's columns show and how their sliders turn gestures into gains. Pure functions.
namespace lyrelle::EqualiserRules {

// The range of every column, in dB.
inline constexpr double lowestGain = -12;
inline constexpr double highestGain = 12;
// The slider row's opacity while it is disabled.
inline constexpr double dimmedOpacity = 0.45;

// "32", "125", "1 k", "16 k": whole hertz below 1000, else whole kilohertz and " k".
QString eqBandLabel(float hertz);
// The gain as C's "%+.0f" writes it, whatever the process locale: the sign always, ties to even
// ("+0", "-3", "+2" for 2.5, "-0" for -0.4).
QString gainText(double decibels);
// The gain read out by assistive technologies: its whole decibels, fraction dropped ("2 décibels").
QString spokenGain(double decibels);
// An adjustment by whole decibels from assistive technologies, kept within the range, not snapped.
double adjustedGain(double decibels, int steps);

// Where the value `value` stands between `lower` and `upper`, not clamped.
double fraction(double value, double lower, double upper);
// A dragged value: 0 within 0.6 of 0, else the nearest half, halves away from zero.
double snapped(double value);
// The value under a drag `y` points from the top of a slider `height` points high: the top edge is
// `upper`, the bottom edge (and below, and any position that is not a number) is `lower`, above the
// top stays `upper`; snapped.
double dragValue(double y, double height, double lower, double upper);

// Whether the sliders and presets respond: only with the equaliser on and direct mode off.
bool controlsEnabled(bool eqEnabled, bool directMode);
double sliderRowOpacity(bool eqEnabled, bool directMode);

} // namespace lyrelle::EqualiserRules
