/*
 * Builds the texts for the current track's source and quality. source() maps the kind of source to
 * a title and symbol; quality() uses the catalogue's line until decoder details exist, then joins
 * a codec name with the most telling figures at hand.
 */
#include "Views/Player/TrackLabelRules.hpp"

#include "Library/Format.hpp"

#include <charconv>
#include <cmath>
#include <string>

namespace lyrelle::TrackLabelRules {
namespace {

// Written here rather than through the C library, whose output follows the process locale.
std::string integerText(std::int64_t value) {
    // Room for the longest 64-bit value, 19 digits and a sign. std::to_chars writes no terminating
    // zero, so the text ends at written.ptr.
    char digits[24];
    const auto written = std::to_chars(std::begin(digits), std::end(digits), value);
    return std::string(digits, written.ptr);
}

// The decoded rate in whole hertz, truncated; a rate that is not a number reads 0.
std::int64_t wholeHertz(double rate) {
    // Converting an infinite or NaN rate to an integer would be undefined, so it is tested first.
    return std::isfinite(rate) ? std::int64_t(std::trunc(rate)) : 0;
}

} // namespace

std::optional<Source> source(std::optional<SourceKind> kind, bool isRendition) {
    if (!kind) {
        return std::nullopt;
    }
    switch (*kind) {
    case SourceKind::local:
        return Source{QStringLiteral("Fichier local"), QStringLiteral("internaldrive")};
    case SourceKind::cache:
        return Source{QStringLiteral("Cache local"), QStringLiteral("internaldrive")};
    case SourceKind::stream:
        return Source{isRendition ? QStringLiteral("Cluster · rendu AAC") : QStringLiteral("Cluster Quenbay"),
                      QStringLiteral("antenna.radiowaves.left.and.right")};
    case SourceKind::file:
        return Source{QStringLiteral("Fichier ouvert"), QStringLiteral("doc")};
    }
    return std::nullopt;
}

QString quality(const Track& track, const std::optional<DecoderInfo>& info, bool isRendition) {
    if (!info) {
        return QString::fromStdString(Format::quality(track));
    }
    // A rendition is named AAC whatever codec the track lists; otherwise the decoder's format
    // stands in for an empty codec.
    const std::string key = isRendition ? "aac" : !track.codec.empty() ? track.codec : info->formatID;
    std::string text = Format::codecName(key, track.container) + " · ";
    if (info->bitDepth) {
        text += integerText(*info->bitDepth) + " bits / " + Format::sampleRate(wholeHertz(info->sampleRate));
    } else if (track.bitrate) {
        // Halves away from zero.
        text += integerText(std::llround(double(*track.bitrate) / 1000)) + " kb/s";
    } else {
        text += Format::sampleRate(wholeHertz(info->sampleRate));
    }
    return QString::fromStdString(text);
}

} // namespace lyrelle::TrackLabelRules
