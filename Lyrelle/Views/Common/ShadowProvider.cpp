#include "Views/Common/ShadowProvider.hpp"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <vector>

namespace lyrelle {

namespace {

// One pass of a box blur of `radius` along rows (`step` 1) or columns (`step` the width) of `alpha`.
void boxBlur(std::vector<float>& alpha, int lines, int length, int lineStep, int step, int radius) {
    std::vector<float> line(static_cast<std::size_t>(length));
    const float window = float(2 * radius + 1);
    for (int at = 0; at < lines; ++at) {
        const int base = at * lineStep;
        for (int i = 0; i < length; ++i) {
            line[std::size_t(i)] = alpha[std::size_t(base + i * step)];
        }
        float sum = 0;
        for (int i = -radius; i <= radius; ++i) {
            sum += line[std::size_t(std::clamp(i, 0, length - 1))];
        }
        for (int i = 0; i < length; ++i) {
            alpha[std::size_t(base + i * step)] = sum / window;
            sum += line[std::size_t(std::clamp(i + radius + 1, 0, length - 1))] -
                   line[std::size_t(std::clamp(i - radius, 0, length - 1))];
        }
    }
}

} // namespace

ShadowProvider::ShadowProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QImage ShadowProvider::requestImage(const QString& id, QSize* size, const QSize& /*requestedSize*/) {
    const QStringList figures = id.split(u'/');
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
    std::vector<float> alpha(std::size_t(side) * std::size_t(side));
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            alpha[std::size_t(y * side + x)] = float(qAlpha(shape.pixel(x, y)));
        }
    }
    // Three box passes each way come close to a Gaussian of about `blur` / 2 deviation.
    const int radius = std::max(1, blur / 2);
    for (int pass = 0; pass < 3 && blur > 0; ++pass) {
        boxBlur(alpha, side, side, side, 1, radius);
        boxBlur(alpha, side, side, 1, side, radius);
    }
    QImage result(side, side, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const int a = std::clamp(int(alpha[std::size_t(y * side + x)] + 0.5f), 0, 255);
            result.setPixel(x, y, qRgba(0, 0, 0, a));
        }
    }
    return result;
}

} // namespace lyrelle
