/*
 * Converts between positions in seconds and widths on the seek bar, and decides what the bar
 * shows. Both conversions divide by usedDuration() and limit their result.
 */
#include "Views/Player/SeekBarRules.hpp"

#include "Library/Format.hpp"

#include <algorithm>
#include <cmath>

namespace lyrelle::SeekBarRules {
namespace {

constexpr double shortestDuration = 0.001;
constexpr double nearlyAll = 0.999;

} // namespace

double usedDuration(double duration) {
    // std::max would return a NaN given first, so it is tested apart.
    return std::isnan(duration) ? shortestDuration : std::max(duration, shortestDuration);
}

double dragValue(double x, double width, double duration) {
    const double used = usedDuration(duration);
    const double value = x / std::max(width, 1.0) * used;
    // NaN passes through std::clamp unchanged, hence the test. With x 50, width 200 and duration
    // 240, the value is 60.
    return std::isnan(value) ? 0 : std::clamp(value, 0.0, used);
}

double playedWidth(double shownPosition, double duration, double width) {
    const double full = std::max(width, 0.0);
    const double played = shownPosition * full / usedDuration(duration);
    return std::isnan(played) ? 0 : std::clamp(played, 0.0, full);
}

bool showsBuffered(std::optional<SourceKind> kind, double bufferedFraction) {
    return kind == SourceKind::stream && bufferedFraction > 0 && bufferedFraction < nearlyAll;
}

QString accessibleValue(double shownPosition, double duration) {
    return QString::fromStdString(Format::duration(shownPosition) + " sur " + Format::duration(duration));
}

} // namespace lyrelle::SeekBarRules
