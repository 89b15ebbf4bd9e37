#include "Views/ArtworkRendering.hpp"

#include "Views/Palette.hpp"
#include "Views/SymbolImages.hpp"

#include <QCache>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>

namespace lyrelle {

namespace {

const Palette& palette() {
    static const Palette colours;
    return colours;
}

// Shapes and placeholders are few (one per size of view on screen) but a window resized step by step
// makes new ones: the oldest go.
constexpr int keptShapes = 64;

QString shapeKey(const ArtworkShape& shape) {
    return QStringLiteral("%1/%2/%3/%4/%5")
        .arg(shape.side)
        .arg(shape.radius)
        .arg(int(shape.corners))
        .arg(shape.ratio)
        .arg(shape.border.rgba());
}

// A square with the given corners rounded.
QPainterPath roundedSquare(const QRectF& square, double radius, ArtworkItem::Corners corners) {
    const double r = std::clamp(radius, 0.0, square.width() / 2);
    const double d = 2 * r;
    QPainterPath path;
    const auto rounded = [&](ArtworkItem::Corner corner) { return r > 0 && corners.testFlag(corner); };
    if (rounded(ArtworkItem::TopLeft)) {
        path.moveTo(square.left(), square.top() + r);
        path.arcTo(QRectF(square.left(), square.top(), d, d), 180, -90);
    } else {
        path.moveTo(square.topLeft());
    }
    if (rounded(ArtworkItem::TopRight)) {
        path.arcTo(QRectF(square.right() - d, square.top(), d, d), 90, -90);
    } else {
        path.lineTo(square.topRight());
    }
    if (rounded(ArtworkItem::BottomRight)) {
        path.arcTo(QRectF(square.right() - d, square.bottom() - d, d, d), 0, -90);
    } else {
        path.lineTo(square.bottomRight());
    }
    if (rounded(ArtworkItem::BottomLeft)) {
        path.arcTo(QRectF(square.left(), square.bottom() - d, d, d), 270, -90);
    } else {
        path.lineTo(square.bottomLeft());
    }
    path.closeSubpath();
    return path;
}

// The rounded square's mask and its hairline border at the shape's pixels, drawn once per shape:
// filling and stroking antialiased paths cost more than scaling the picture.
struct Edges {
    QImage mask;
    QImage border;
    // How far from each side the two differ from a plain square: the corners' arcs and the hairline.
    int band = 0;
};

std::shared_ptr<const Edges> drawEdges(const ArtworkShape& shape) {
    const int pixels = shape.pixels();
    const auto draw = [&](const std::function<void(QPainter&)>& paint) {
        QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(shape.ratio, shape.ratio);
        paint(painter);
        return image;
    };
    const QRectF square(0, 0, shape.side, shape.side);
    auto made = std::make_shared<Edges>();
    made->mask = draw([&](QPainter& painter) {
        painter.fillPath(roundedSquare(square, shape.radius, shape.corners), Qt::black);
    });
    made->border = draw([&](QPainter& painter) {
        // A hairline inside the edge.
        painter.setPen(QPen(shape.border, 0.5));
        painter.drawPath(
            roundedSquare(square.adjusted(0.25, 0.25, -0.25, -0.25), shape.radius, shape.corners));
    });
    made->band = std::min(pixels / 2, int(std::ceil(std::max(shape.radius, 0.5) * shape.ratio)) + 1);
    return made;
}

std::shared_ptr<const Edges> edges(const ArtworkShape& shape) {
    static std::mutex mutex;
    static QCache<QString, std::shared_ptr<const Edges>> drawn(keptShapes);
    const QString key = shapeKey(shape);
    {
        const std::scoped_lock lock(mutex);
        if (const auto* found = drawn.object(key)) {
            return *found;
        }
    }
    // Drawn outside the lock: two threads drawing one shape at once only waste a little work.
    auto made = drawEdges(shape);
    const std::scoped_lock lock(mutex);
    drawn.insert(key, new std::shared_ptr<const Edges>(made));
    return made;
}

// Rounds what was drawn on `image` and draws the border over it, in the bands along the sides alone:
// inside them the mask keeps everything and the border is empty.
void finishEdges(QImage& image, const ArtworkShape& shape) {
    const std::shared_ptr<const Edges> rounded = edges(shape);
    const int pixels = image.width();
    const int band = rounded->band;
    const QRect bands[] = {
        QRect(0, 0, pixels, band),
        QRect(0, pixels - band, pixels, band),
        QRect(0, band, band, pixels - 2 * band),
        QRect(pixels - band, band, band, pixels - 2 * band),
    };
    QPainter painter(&image);
    for (const QRect& strip : bands) {
        if (strip.isEmpty()) {
            continue;
        }
        painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        painter.drawImage(strip.topLeft(), rounded->mask, strip);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.drawImage(strip.topLeft(), rounded->border, strip);
    }
}

// Drawn in device pixels; the ratio is set once drawn.
QImage blank(const ArtworkShape& shape) {
    QImage image(shape.pixels(), shape.pixels(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

} // namespace

ArtworkShape ArtworkShape::make(double side, double radius, ArtworkItem::Corners corners, qreal ratio) {
    QColor border = palette().text;
    border.setAlphaF(0.08);
    return {.side = side, .radius = radius, .corners = corners, .ratio = ratio, .border = border};
}

int ArtworkShape::pixels() const {
    return std::max(1, int(std::ceil(side * ratio)));
}

QImage renderArtwork(const QImage& picture, const ArtworkShape& shape) {
    QImage rendering = blank(shape);
    {
        // The centred square of the picture fills the view.
        const double shorter = std::min(picture.width(), picture.height());
        const QRectF source((picture.width() - shorter) / 2, (picture.height() - shorter) / 2, shorter,
                            shorter);
        QPainter painter(&rendering);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(0, 0, shape.side * shape.ratio, shape.side * shape.ratio), picture, source);
    }
    finishEdges(rendering, shape);
    rendering.setDevicePixelRatio(shape.ratio);
    return rendering;
}

QImage renderPlaceholder(const ArtworkShape& shape, const QString& symbol) {
    static QCache<QString, QImage> rendered(keptShapes);
    const QString key = shapeKey(shape) + u'/' + symbol;
    if (const QImage* found = rendered.object(key)) {
        return *found;
    }
    QImage rendering = blank(shape);
    {
        QPainter painter(&rendering);
        painter.scale(shape.ratio, shape.ratio);
        const QRectF square(0, 0, shape.side, shape.side);
        QColor faded = palette().quaternary;
        faded.setAlphaF(faded.alphaF() * 0.5);
        QLinearGradient gradient(square.topLeft(), square.bottomRight());
        gradient.setColorAt(0, palette().quaternary);
        gradient.setColorAt(1, faded);
        painter.fillRect(square, gradient);
        if (!symbol.isEmpty()) {
            const double symbolSide = shape.side * 0.36;
            const int symbolPixels = std::max(1, int(std::lround(symbolSide * shape.ratio)));
            painter.drawImage(QRectF(square.center().x() - symbolSide / 2,
                                     square.center().y() - symbolSide / 2, symbolSide, symbolSide),
                              symbolImage(symbol, palette().tertiary, symbolPixels));
        }
    }
    finishEdges(rendering, shape);
    rendering.setDevicePixelRatio(shape.ratio);
    rendered.insert(key, new QImage(rendering));
    return rendering;
}

} // namespace lyrelle
