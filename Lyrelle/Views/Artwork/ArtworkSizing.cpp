/*
 * Turns a view's size in points into the file size to ask for and the side to decode to, and
 * builds from them the strings that identify a cached picture and a load.
 */
#include "Views/Artwork/ArtworkSizing.hpp"

#include <cmath>

namespace lyrelle::ArtworkSizing {

int pixelSize(double points) {
    if (points <= 60) {
        return 96;
    }
    if (points <= 220) {
        return 320;
    }
    // NaN fails both comparisons and lands here.
    return 640;
}

int devicePixels(double points, double ratio) {
    const double drawn = std::ceil(points * ratio);
    // NaN fails the comparison too.
    if (!(drawn >= 1)) {
        return 1;
    }
    // Compared before the cast, because converting an infinite or oversized double to int is
    // undefined.
    return drawn < maximumDevicePixels ? int(drawn) : maximumDevicePixels;
}

QString cacheKey(const QString& artworkID, int pixels, int devicePixels) {
    return artworkID + u'-' + QString::number(pixels) + u'@' + QString::number(devicePixels);
}

QString taskIdentity(const QString& artworkID, const QString& externalKey, int pixels, int devicePixels) {
    return artworkID + externalKey + QString::number(pixels) + u'@' + QString::number(devicePixels);
}

} // namespace lyrelle::ArtworkSizing
