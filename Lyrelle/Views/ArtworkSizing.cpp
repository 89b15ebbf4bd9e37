/*
 * Sorts a view's size in points into one of three artwork file sizes, and builds the strings that
 * identify a cached image and a load at such a size.
 */
#include "Views/ArtworkSizing.hpp"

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

QString cacheKey(const QString& artworkID, int pixels) {
    return artworkID + u'-' + QString::number(pixels);
}

QString taskIdentity(const QString& artworkID, const QString& externalKey, int pixels) {
    return artworkID + externalKey + QString::number(pixels);
}

} // namespace lyrelle::ArtworkSizing
