#pragma once

#include <QImage>
#include <filesystem>

namespace lyrelle {

// Decodes an artwork file for views drawn `pixels` device pixels wide. Artwork comes from the server
// or from files the user opened, so it is outside input: the header's dimensions are read first, and
// a picture whose decoded form would pass `allocationLimitMiB`, or that names no size, is refused. A
// picture larger than the view on both sides is decoded straight to the size whose shorter side is
// `pixels`, scaled smoothly: what is kept is what is drawn. A null image when the file is missing,
// corrupt or refused.
//
// Threading: any thread but the main one (debug builds assert it): decoding would stall the views.
QImage decodeArtwork(const std::filesystem::path& file, int pixels);

constexpr int allocationLimitMiB = 64;

} // namespace lyrelle
