/*
 * Turns one JSON page of the catalogue delta into typed records, from the top down: the page's own
 * keys are read first to last, and each array element or nested object goes through the decoder of
 * its record type. The decoders keep no state between calls. An error leaves as an exception, so
 * one bad track also discards the artists and albums already decoded from the same page.
 */
#include "Server/WireLibraryDelta.hpp"

namespace lyrelle {

using json::optional;
using json::required;

WireArtist WireArtist::fromJson(const Json& value) {
    return WireArtist{
        .id = required<std::string>(value, "id"),
        .name = required<std::string>(value, "name"),
        .rev = required<std::int64_t>(value, "rev"),
    };
}

// An album without year, artwork or genre decodes with those left empty, but it must name its
// artist.
WireAlbum WireAlbum::fromJson(const Json& value) {
    return WireAlbum{
        .id = required<std::string>(value, "id"),
        .title = required<std::string>(value, "title"),
        .year = optional<std::int64_t>(value, "year"),
        .artworkId = optional<std::string>(value, "artworkId"),
        .artistId = required<std::string>(value, "artistId"),
        .genre = optional<std::string>(value, "genre"),
        .createdAt = required<Timestamp>(value, "createdAt"),
        .rev = required<std::int64_t>(value, "rev"),
    };
}

WireFile WireFile::fromJson(const Json& value) {
    return WireFile{
        .assetId = required<std::string>(value, "assetId"),
        .sha256 = optional<std::string>(value, "sha256"),
        .sizeBytes = required<std::int64_t>(value, "sizeBytes"),
        .mime = optional<std::string>(value, "mime"),
    };
}

// Braced initialisers run in the order written, so a track lacking both "title" and "codec" fails
// on "title". The track number may be absent, the disc number may not.
WireTrack WireTrack::fromJson(const Json& value) {
    return WireTrack{
        .id = required<std::string>(value, "id"),
        .title = required<std::string>(value, "title"),
        .trackNo = optional<std::int64_t>(value, "trackNo"),
        .discNo = required<std::int64_t>(value, "discNo"),
        .durationMs = required<std::int64_t>(value, "durationMs"),
        .year = optional<std::int64_t>(value, "year"),
        .codec = required<std::string>(value, "codec"),
        .container = required<std::string>(value, "container"),
        .sampleRate = optional<std::int64_t>(value, "sampleRate"),
        .bitDepth = optional<std::int64_t>(value, "bitDepth"),
        .channels = optional<std::int64_t>(value, "channels"),
        .bitrate = optional<std::int64_t>(value, "bitrate"),
        .webPlayable = required<std::string>(value, "webPlayable"),
        .compatState = required<std::string>(value, "compatState"),
        .artistId = required<std::string>(value, "artistId"),
        .albumId = required<std::string>(value, "albumId"),
        .genre = optional<std::string>(value, "genre"),
        .lyricsState = optional<std::string>(value, "lyricsState"),
        .createdAt = required<Timestamp>(value, "createdAt"),
        .file = optional<WireFile>(value, "file"),
        .compat = optional<WireFile>(value, "compat"),
        .rev = required<std::int64_t>(value, "rev"),
    };
}

WireTombstone WireTombstone::fromJson(const Json& value) {
    return WireTombstone{
        .kind = required<std::string>(value, "kind"),
        .id = required<std::string>(value, "id"),
        .rev = required<std::int64_t>(value, "rev"),
    };
}

// The four arrays must be present even when nothing changed: "deleted":[] gives an empty vector,
// whereas leaving the key out fails the page. The counts are required on every page, including
// those with "more" set.
WireLibraryDelta WireLibraryDelta::fromJson(const Json& value) {
    return WireLibraryDelta{
        .since = required<std::int64_t>(value, "since"),
        .rev = required<std::int64_t>(value, "rev"),
        .more = required<bool>(value, "more"),
        .artists = required<std::vector<WireArtist>>(value, "artists"),
        .albums = required<std::vector<WireAlbum>>(value, "albums"),
        .tracks = required<std::vector<WireTrack>>(value, "tracks"),
        .deleted = required<std::vector<WireTombstone>>(value, "deleted"),
        .counts = required<WireCounts>(value, "counts"),
    };
}

} // namespace lyrelle
