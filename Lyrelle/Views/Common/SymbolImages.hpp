#pragma once

#include <QColor>
#include <QImage>
#include <QString>

namespace lyrelle {

// A bundled symbol drawn in one colour at `pixels` × `pixels`, for items that paint themselves: each
// name, colour and size is drawn once and kept, since lists and grids paint the same few symbols in
// hundreds of items. A null image for an unknown name.
//
// Threading: main thread only.
const QImage& symbolImage(const QString& name, const QColor& colour, int pixels);

} // namespace lyrelle
