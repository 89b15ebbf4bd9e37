#pragma once

#include "Audio/DecoderInfo.hpp"
#include "Audio/SourceKind.hpp"
#include "Library/Track.hpp"

#include <QString>
#include <optional>

// The texts that say where the current track plays from and in which quality. Pure functions.
namespace lyrelle::TrackLabelRules {

struct Source {
    QString title;
    QString symbol;
    bool operator==(const Source&) const = default;
};

// None while nothing is loaded.
std::optional<Source> source(std::optional<SourceKind> kind, bool isRendition);

// The catalogue's quality line until the decoder has opened the track, then what it decoded: the
// codec (AAC for the compatible rendition) with its bit depth and rate, else the catalogue's
// bitrate, else the rate alone.
QString quality(const Track& track, const std::optional<DecoderInfo>& info, bool isRendition);

} // namespace lyrelle::TrackLabelRules
