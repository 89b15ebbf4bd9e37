#pragma once

#include "Views/Artwork/ArtworkItem.hpp"

#include <QColor>
#include <QImage>
#include <QString>

namespace lyrelle {

// What an artwork view draws in: a square of `side` points at `ratio` device pixels a point, with
// `corners` rounded by `radius`, under a hairline border of colour `border` (see `make`).
struct ArtworkShape {
    // The shape with the palette's border. Main thread only, as the palette is.
    static ArtworkShape make(double side, double radius, ArtworkItem::Corners corners, qreal ratio);

    double side = 0;
    double radius = 0;
    ArtworkItem::Corners corners = ArtworkItem::AllCorners;
    qreal ratio = 1;
    QColor border;

    // The rendering's width and height.
    int pixels() const;
    bool operator==(const ArtworkShape&) const = default;
};

// `picture`'s centred square scaled smoothly to the shape's pixels, its corners rounded and the
// border drawn: all a view does with it then is copy it to the screen.
//
// Threading: any thread; this is what the artwork workers spend their time on, off the frames.
QImage renderArtwork(const QImage& picture, const ArtworkShape& shape);

// The placeholder at the shape's pixels: a diagonal gradient of the quaternary colour to half its
// opacity with `symbol` (none when empty) at 36 % of the side, rounded and bordered. Renderings are
// kept per shape and symbol, since every view of one size shows the same.
//
// Threading: main thread only (the palette and the symbols live there).
QImage renderPlaceholder(const ArtworkShape& shape, const QString& symbol);

} // namespace lyrelle
