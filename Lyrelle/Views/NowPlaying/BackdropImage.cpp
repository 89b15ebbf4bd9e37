#include "Views/NowPlaying/BackdropImage.hpp"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <array>
#include <vector>

namespace lyrelle {

namespace {

using Pixel = std::array<float, 4>;

// One box pass of `radius` over `count` pixels `step` apart from `first`; outside is transparent.
void boxPass(std::vector<Pixel>& pixels, std::vector<Pixel>& line, std::size_t first, std::size_t step,
             int count, int radius) {
    for (int i = 0; i < count; ++i) {
        line[std::size_t(i)] = pixels[first + std::size_t(i) * step];
    }
    const float window = float(2 * radius + 1);
    Pixel sum{};
    auto add = [&](int at, float sign) {
        if (at < 0 || at >= count) {
            return;
        }
        for (std::size_t c = 0; c < 4; ++c) {
            sum[c] += sign * line[std::size_t(at)][c];
        }
    };
    for (int i = -radius; i <= radius; ++i) {
        add(i, 1);
    }
    for (int i = 0; i < count; ++i) {
        Pixel& out = pixels[first + std::size_t(i) * step];
        for (std::size_t c = 0; c < 4; ++c) {
            out[c] = sum[c] / window;
        }
        add(i + radius + 1, 1);
        add(i - radius, -1);
    }
}

} // namespace

QImage makeBackdrop(const QImage& picture) {
    Q_ASSERT_X(!QCoreApplication::instance() ||
                   QThread::currentThread() != QCoreApplication::instance()->thread(),
               "makeBackdrop", "the backdrop is made off the main thread");
    if (picture.isNull()) {
        return {};
    }
    QImage small = std::min(picture.width(), picture.height()) > backdropSide
                       ? picture.scaled(backdropSide, backdropSide, Qt::KeepAspectRatioByExpanding,
                                        Qt::SmoothTransformation)
                       : picture;
    small = small.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int width = small.width();
    const int height = small.height();
    std::vector<Pixel> pixels(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(small.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            const QRgb p = row[x];
            pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)] = {
                float(qRed(p)), float(qGreen(p)), float(qBlue(p)), float(qAlpha(p))};
        }
    }
    // Three box passes each way come close to a Gaussian; each pass takes a third of the radius.
    const int radius = std::max(1, std::min(width, height) / 10 / 3);
    std::vector<Pixel> line(std::size_t(std::max(width, height)));
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < height; ++y) {
            boxPass(pixels, line, std::size_t(y) * std::size_t(width), 1, width, radius);
        }
        for (int x = 0; x < width; ++x) {
            boxPass(pixels, line, std::size_t(x), std::size_t(width), height, radius);
        }
    }
    QImage result(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const Pixel& p = pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)];
            const float alpha = std::clamp(p[3], 0.0f, 255.0f);
            // Premultiplied colours stay within their alpha; the luma is the Rec. 709 one.
            const float luma = 0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2];
            auto saturate = [&](float c) {
                return int(std::clamp(luma + float(backdropSaturation) * (c - luma), 0.0f, alpha) + 0.5f);
            };
            row[x] = qRgba(saturate(p[0]), saturate(p[1]), saturate(p[2]), int(alpha + 0.5f));
        }
    }
    return result;
}

} // namespace lyrelle
