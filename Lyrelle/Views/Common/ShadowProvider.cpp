/*
 * Parses the two figures of an id, draws the rounded rectangle in black, blurs its alpha channel
 * and writes the result back as black of varying opacity. The size follows from the figures alone,
 * so the size the engine requests is ignored.
 */
#include "Views/Common/ShadowProvider.hpp"

#include "Views/Common/BoxBlur.hpp"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <array>
#include <vector>

namespace lyrelle {

ShadowProvider::ShadowProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QImage ShadowProvider::requestImage(const QString& id, QSize* size, const QSize& /*requestedSize*/) {
    const QStringList figures = id.split(u'/');
    // A missing or unreadable figure counts as 0, as does a negative one.
    const QImage image = shadow(std::max(0, figures.value(0).toInt()), std::max(0, figures.value(1).toInt()));
    if (size) {
        *size = image.size();
    }
    return image;
}

int ShadowProvider::core(int blur, int cornerRadius) {
    return std::max(cornerRadius, 2 * blur);
}

QImage ShadowProvider::shadow(int blur, int cornerRadius) {
    const int margin = 2 * blur;
    // For blur 8 and radius 10 the margin is 16, the core 16 and the side 65; the rectangle inside
    // is then 33 wide, two cores and the middle pixel.
    const int side = 2 * (margin + core(blur, cornerRadius)) + 1;
    QImage shape(side, side, QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    {
        QPainter painter(&shape);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        const qreal inner = side - 2 * margin;
        path.addRoundedRect(QRectF(margin, margin, inner, inner), cornerRadius, cornerRadius);
        painter.fillPath(path, Qt::black);
    }
    std::vector<std::array<float, 1>> alpha(std::size_t(side) * std::size_t(side));
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            alpha[std::size_t(y * side + x)] = {float(qAlpha(shape.pixel(x, y)))};
        }
    }
    // About `blur` / 2 of deviation.
    if (blur > 0) {
        // A blur of 1 halves to 0 in integers, hence the minimum of 1.
        boxBlur(alpha, side, side, std::max(1, blur / 2));
    }
    QImage result(side, side, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const int a = std::clamp(int(alpha[std::size_t(y * side + x)][0] + 0.5f), 0, 255);
            result.setPixel(x, y, qRgba(0, 0, 0, a));
        }
    }
    return result;
}

} // namespace lyrelle
