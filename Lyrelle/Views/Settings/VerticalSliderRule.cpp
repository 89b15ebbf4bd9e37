/*
 * Passes the slider's two questions on to EqualiserRules, which does the arithmetic, so that QML
 * can ask them; holds no state.
 */
#include "Views/Settings/VerticalSliderRule.hpp"

#include "Views/Settings/EqualiserRules.hpp"

namespace lyrelle {

double VerticalSliderRule::fraction(double value, double lower, double upper) const {
    return EqualiserRules::fraction(value, lower, upper);
}

double VerticalSliderRule::valueAt(double y, double height, double lower, double upper) const {
    return EqualiserRules::dragValue(y, height, lower, upper);
}

} // namespace lyrelle
