#pragma once

#include "Audio/SourceKind.hpp"

#include <QString>
#include <optional>

// What the seek bar draws and which position a pointer on it designates. Pure functions.
namespace lyrelle::SeekBarRules {

// The duration every computation divides by: at least 1 ms, so that nothing divides by zero
// before a track is loaded.
double usedDuration(double duration);
// The position in seconds that the pointer at `x` designates on a bar `width` wide, within 0 and
// the used duration; a width under 1 counts as 1 and an `x` that is not a number as 0.
double dragValue(double x, double width, double duration);
// The width of the played part, within 0 and `width`.
double playedWidth(double shownPosition, double duration, double width);
// Whether the buffered layer shows: only for a stream that has neither nothing nor (nearly) all.
bool showsBuffered(std::optional<SourceKind> kind, double bufferedFraction);
// "<shown> sur <duration>", both as durations; `duration` is the controller's own, not floored.
QString accessibleValue(double shownPosition, double duration);

} // namespace lyrelle::SeekBarRules
