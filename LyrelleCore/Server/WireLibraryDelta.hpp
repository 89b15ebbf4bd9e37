#pragma once

#include "Base/Json.hpp"
#include "Base/Timestamp.hpp"
#include "Server/WireCounts.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lyrelle {

// One page of the catalogue delta that "library/sync" answers, and the records nested in it.
// Decoding is strict: unknown keys are ignored, an optional key may be missing or null, and a
// required key that is missing, null or of another JSON type fails the whole page with a
// JsonError naming its path. No field ever gets a default the body did not carry.

struct WireArtist {
    std::string id;
    std::string name;
    std::int64_t rev = 0;

    static WireArtist fromJson(const Json& value);
};

struct WireAlbum {
    std::string id;
    std::string title;
    std::optional<std::int64_t> year;
    std::optional<std::string> artworkId;
    std::string artistId;
    std::optional<std::string> genre;
    Timestamp createdAt;
    std::int64_t rev = 0;

    static WireAlbum fromJson(const Json& value);
};

// One file on the server: a track's original or its compatible rendition.
struct WireFile {
    std::string assetId; // a replaced file gets a new id
    std::optional<std::string> sha256;
    std::int64_t sizeBytes = 0;
    std::optional<std::string> mime;

    static WireFile fromJson(const Json& value);
};

struct WireTrack {
    std::string id;
    std::string title;
    std::optional<std::int64_t> trackNo;
    std::int64_t discNo = 0;
    std::int64_t durationMs = 0;
    std::optional<std::int64_t> year;
    std::string codec;
    std::string container;
    std::optional<std::int64_t> sampleRate;
    std::optional<std::int64_t> bitDepth;
    std::optional<std::int64_t> channels;
    std::optional<std::int64_t> bitrate;
    std::string webPlayable; // the server's marker, stored as it comes
    std::string compatState; // likewise
    std::string artistId;
    std::string albumId;
    std::optional<std::string> genre;
    std::optional<std::string> lyricsState;
    Timestamp createdAt;
    std::optional<WireFile> file;   // none when the server has no file for the track
    std::optional<WireFile> compat; // present exactly when the server offers a rendition
    std::int64_t rev = 0;

    static WireTrack fromJson(const Json& value);
};

// An item removed on the server. `kind` is "track", "album" or "artist"; any other text decodes
// and is left for the store to ignore.
struct WireTombstone {
    std::string kind;
    std::string id;
    std::int64_t rev = 0;

    static WireTombstone fromJson(const Json& value);
};

struct WireLibraryDelta {
    std::int64_t since = 0; // the revision the page starts after
    std::int64_t rev = 0;   // the revision reached once the page is applied
    bool more = false;      // another page follows
    std::vector<WireArtist> artists;
    std::vector<WireAlbum> albums;
    std::vector<WireTrack> tracks;
    std::vector<WireTombstone> deleted;
    WireCounts counts;

    static WireLibraryDelta fromJson(const Json& value);
};

} // namespace lyrelle
