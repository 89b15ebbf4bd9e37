/*
 * Maps each Tint to a member colour, with primary giving text and red giving destructive, and
 * holds the instance shared by C++ painting.
 */
#include "Views/Common/Palette.hpp"

namespace lyrelle {

const Palette& Palette::shared() {
    static const Palette colours;
    return colours;
}

QColor Palette::tint(int tint) const {
    switch (Tint(tint)) {
    case Tint::primary:
        return text;
    case Tint::secondary:
        return secondary;
    case Tint::tertiary:
        return tertiary;
    case Tint::quaternary:
        return quaternary;
    case Tint::accent:
        return accent;
    case Tint::orange:
        return orange;
    case Tint::green:
        return green;
    case Tint::red:
        return destructive;
    }
    // Reached only by a number outside Tint.
    return text;
}

} // namespace lyrelle
