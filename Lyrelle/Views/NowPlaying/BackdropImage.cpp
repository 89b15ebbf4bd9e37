/*
 * Shrinks a cover, blurs it as premultiplied floats and writes it back with stronger saturation.
 * Working small keeps the blur radius small too: a shorter side of 128 gives 128 / 10 / 3 = 4 in
 * integer division, and tiny pictures still get 1.
 */
#include "Views/NowPlaying/BackdropImage.hpp"

#include "Views/Common/BoxBlur.hpp"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <array>
#include <vector>

namespace lyrelle {

QImage makeBackdrop(const QImage& picture) {
    // Without an application object there is no main thread to compare with, so the check passes.
    Q_ASSERT_X(!QCoreApplication::instance() ||
                   QThread::currentThread() != QCoreApplication::instance()->thread(),
               "makeBackdrop", "the backdrop is made off the main thread");
    if (picture.isNull()) {
        return {};
    }
    // Expanding fits the shorter side to the limit and lets the longer one exceed it: 1000 x 500
    // becomes 256 x 128. Smaller pictures are not enlarged.
    QImage small = std::min(picture.width(), picture.height()) > backdropSide
                       ? picture.scaled(backdropSide, backdropSide, Qt::KeepAspectRatioByExpanding,
                                        Qt::SmoothTransformation)
                       : picture;
    // The loop below reads 32-bit QRgb pixels, and premultiplied colours keep transparent pixels
    // from tinting their neighbours in the blur.
    small = small.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int width = small.width();
    const int height = small.height();
    std::vector<std::array<float, 4>> pixels(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(small.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            const QRgb p = row[x];
            pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)] = {
                float(qRed(p)), float(qGreen(p)), float(qBlue(p)), float(qAlpha(p))};
        }
    }
    // Each of the three passes takes a third of the radius.
    boxBlur(pixels, width, height, std::max(1, std::min(width, height) / 10 / 3));
    QImage result(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const std::array<float, 4>& p = pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)];
            const float alpha = std::clamp(p[3], 0.0f, 255.0f);
            // Premultiplied colours stay within their alpha; the luma is the Rec. 709 one.
            const float luma = 0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2];
            // Moves a channel away from the luma: with luma 100, 150 becomes 170 and 50 becomes
            // 30, then the alpha caps it. Adding 0.5 makes the integer cast round to nearest.
            auto saturate = [&](float c) {
                return int(std::clamp(luma + float(backdropSaturation) * (c - luma), 0.0f, alpha) + 0.5f);
            };
            row[x] = qRgba(saturate(p[0]), saturate(p[1]), saturate(p[2]), int(alpha + 0.5f));
        }
    }
    return result;
}

} // namespace lyrelle
