#pragma once

#include <QString>

namespace lyrelle::ArtworkSizing {

// The artwork file size a view of `points` shows: 96 up to 60 points, 320 up to 220, else 640 (also
// for a size that is not a number), so that views of similar sizes share one file and one image.
int pixelSize(double points);

// The memory cache's key, the stem of the artwork file's name: "<id>-<pixels>".
QString cacheKey(const QString& artworkID, int pixels);

// What a view's loading is keyed by: the id, the external key and the pixel size run together
// ("a196"); a change of size within its class keeps it.
QString taskIdentity(const QString& artworkID, const QString& externalKey, int pixels);

} // namespace lyrelle::ArtworkSizing
