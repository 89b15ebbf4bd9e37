#pragma once

#include <QString>

namespace lyrelle::ArtworkSizing {

// The artwork file size a view of `points` shows: 96 up to 60 points, 320 up to 220, else 640 (also
// for a size that is not a number), so that views of similar sizes share one file.
int pixelSize(double points);

// The side in device pixels of a view of `points` at `ratio` device pixels a point, rounded up: what
// its picture is decoded to and drawn at. At least 1 (also for a size that is not a number), at most
// `maximumDevicePixels`.
int devicePixels(double points, double ratio);
constexpr int maximumDevicePixels = 16384;

// The memory cache's key: the stem of the artwork file's name and the side the picture is decoded
// to, "<id>-<pixels>@<device pixels>". Views of one size share one image; a view drawn larger never
// gets the smaller one's picture.
QString cacheKey(const QString& artworkID, int pixels, int devicePixels);

// What a view's loading is keyed by: the id, the external key and the pixel size run together, then
// "@" and the device pixels ("a196@34"); a change of size that draws the same pixels keeps it.
QString taskIdentity(const QString& artworkID, const QString& externalKey, int pixels, int devicePixels);

} // namespace lyrelle::ArtworkSizing
