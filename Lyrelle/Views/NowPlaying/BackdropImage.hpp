#pragma once

#include <QImage>

namespace lyrelle {

// The now-playing panel's backdrop made from a cover: scaled down so that its shorter side is at
// most `backdropSide` pixels, blurred by a tenth of that side (the panel's radius of 90 points over
// a picture drawn 900 points wide) with the outside taken as transparent, so that the edges fade,
// then its saturation raised by 1.4. The panel stretches it over the window: a picture this small
// blurred once costs a few milliseconds, where a blur of the window's pixels would cost every frame.
// A null image for a null picture.
//
// Threading: any thread but the main one (debug builds assert it): it must never hold up a frame.
QImage makeBackdrop(const QImage& picture);

constexpr int backdropSide = 128;
constexpr double backdropSaturation = 1.4;

} // namespace lyrelle
