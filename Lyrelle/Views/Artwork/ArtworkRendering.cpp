#include "Views/Artwork/ArtworkRendering.hpp"

#include "Views/Artwork/ArtworkSizing.hpp"
#include "Views/Common/Palette.hpp"
#include "Views/Common/SymbolImages.hpp"

#include <QCache>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace lyrelle {

namespace {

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

// Where the rounded square's mask and its hairline border touch a plain square: the corners' arcs and
// the hairline along the sides, a few hundred pixels a shape. Drawn and listed once per shape, since
// filling and stroking antialiased paths, or even compositing the bands along the sides, cost more
// than scaling the picture.
struct EdgePixel {
    int x = 0;
    int y = 0;
    // How much of the pixel the mask keeps, 0 to 255, and the border's premultiplied colour over it.
    int kept = 255;
    QRgb border = 0;
};
using Edges = std::vector<EdgePixel>;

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
    const QImage mask = draw([&](QPainter& painter) {
        painter.fillPath(roundedSquare(square, shape.radius, shape.corners), Qt::black);
    });
    const QImage border = draw([&](QPainter& painter) {
        // A hairline inside the edge.
        painter.setPen(QPen(shape.border, 0.5));
        painter.drawPath(
            roundedSquare(square.adjusted(0.25, 0.25, -0.25, -0.25), shape.radius, shape.corners));
    });
    auto made = std::make_shared<Edges>();
    for (int y = 0; y < pixels; ++y) {
        const auto* kept = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
        const auto* drawn = reinterpret_cast<const QRgb*>(border.constScanLine(y));
        for (int x = 0; x < pixels; ++x) {
            if (qAlpha(kept[x]) != 255 || drawn[x] != 0) {
                made->push_back({.x = x, .y = y, .kept = qAlpha(kept[x]), .border = drawn[x]});
            }
        }
    }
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

// A premultiplied pixel times `alpha` / 255, its four channels at once.
QRgb timesAlpha(QRgb pixel, int alpha) {
    quint32 redBlue = (pixel & 0x00ff00ffU) * alpha;
    redBlue = ((redBlue + ((redBlue >> 8) & 0x00ff00ffU) + 0x00800080U) >> 8) & 0x00ff00ffU;
    quint32 alphaGreen = ((pixel >> 8) & 0x00ff00ffU) * alpha;
    alphaGreen = (alphaGreen + ((alphaGreen >> 8) & 0x00ff00ffU) + 0x00800080U) & 0xff00ff00U;
    return alphaGreen | redBlue;
}

// Rounds what was drawn on `image` and draws the border over it.
void finishEdges(QImage& image, const ArtworkShape& shape) {
    const std::shared_ptr<const Edges> rounded = edges(shape);
    auto* bits = reinterpret_cast<QRgb*>(image.bits());
    const qsizetype stride = image.bytesPerLine() / qsizetype(sizeof(QRgb));
    for (const EdgePixel& edge : *rounded) {
        QRgb& pixel = bits[edge.y * stride + edge.x];
        pixel = edge.border + timesAlpha(timesAlpha(pixel, edge.kept), 255 - qAlpha(edge.border));
    }
}

// `picture`'s square of twice `pixels` at `origin`, halved: each pixel the mean of four, which is
// what smooth scaling by exactly a half samples, at a fraction of a painter's cost (an opened file's
// picture, which is kept at its own size, of exactly twice the view's pixels).
QImage halved(const QImage& picture, QPoint origin, int pixels) {
    QImage half(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // Each channel in 16 bits of its own, so that four add up without carrying into the next.
    const auto spread = [](QRgb pixel) {
        return quint64(pixel & 0x00ff00ffU) | (quint64(pixel & 0xff00ff00U) << 24);
    };
    for (int y = 0; y < pixels; ++y) {
        const auto* upper =
            reinterpret_cast<const QRgb*>(picture.constScanLine(origin.y() + 2 * y)) + origin.x();
        const auto* lower =
            reinterpret_cast<const QRgb*>(picture.constScanLine(origin.y() + 2 * y + 1)) + origin.x();
        auto* line = reinterpret_cast<QRgb*>(half.scanLine(y));
        for (int x = 0; x < pixels; ++x) {
            const quint64 sum = spread(upper[2 * x]) + spread(upper[2 * x + 1]) + spread(lower[2 * x]) +
                                spread(lower[2 * x + 1]) + 0x0002000200020002ULL;
            const quint64 mean = (sum >> 2) & 0x00ff00ff00ff00ffULL;
            line[x] = QRgb(mean & 0x00ff00ffU) | QRgb((mean >> 24) & 0xff00ff00U);
        }
    }
    return half;
}

// Drawn in device pixels; the ratio is set once drawn.
QImage blank(const ArtworkShape& shape) {
    QImage image(shape.pixels(), shape.pixels(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

} // namespace

ArtworkShape ArtworkShape::make(double side, double radius, ArtworkItem::Corners corners, qreal ratio) {
    QColor border = Palette::shared().text;
    border.setAlphaF(0.08);
    return {.side = side, .radius = radius, .corners = corners, .ratio = ratio, .border = border};
}

int ArtworkShape::pixels() const {
    return ArtworkSizing::devicePixels(side, ratio);
}

QImage renderArtwork(const QImage& picture, const ArtworkShape& shape) {
    // The centred square of the picture fills the view.
    const int shorter = std::min(picture.width(), picture.height());
    const QPointF origin((picture.width() - shorter) / 2.0, (picture.height() - shorter) / 2.0);
    const int pixels = shape.pixels();
    const bool whole = shape.side * shape.ratio == pixels && origin == origin.toPoint();
    const bool plain =
        picture.format() == QImage::Format_ARGB32_Premultiplied || picture.format() == QImage::Format_RGB32;
    // The common case: a picture decoded at the view's pixels is copied as it is.
    const bool copies = whole && shorter == pixels;
    const bool halves = whole && shorter == 2 * pixels && plain;
    QImage rendering = copies ? picture.copy(QRect(origin.toPoint(), QSize(pixels, pixels)))
                                    .convertToFormat(QImage::Format_ARGB32_Premultiplied)
                       : halves ? halved(picture, origin.toPoint(), pixels)
                                : blank(shape);
    if (!copies && !halves) {
        QPainter painter(&rendering);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(0, 0, shape.side * shape.ratio, shape.side * shape.ratio), picture,
                          QRectF(origin, QSizeF(shorter, shorter)));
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
        QColor faded = Palette::shared().quaternary;
        faded.setAlphaF(faded.alphaF() * 0.5);
        QLinearGradient gradient(square.topLeft(), square.bottomRight());
        gradient.setColorAt(0, Palette::shared().quaternary);
        gradient.setColorAt(1, faded);
        painter.fillRect(square, gradient);
        if (!symbol.isEmpty()) {
            const double symbolSide = shape.side * 0.36;
            const int symbolPixels = std::max(1, int(std::lround(symbolSide * shape.ratio)));
            painter.drawImage(QRectF(square.center().x() - symbolSide / 2,
                                     square.center().y() - symbolSide / 2, symbolSide, symbolSide),
                              symbolImage(symbol, Palette::shared().tertiary, symbolPixels));
        }
    }
    finishEdges(rendering, shape);
    rendering.setDevicePixelRatio(shape.ratio);
    rendered.insert(key, new QImage(rendering));
    return rendering;
}

} // namespace lyrelle
