#pragma once

#include "Base/HashCombine.hpp"
#include "Library/DownloadState.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace lyrelle {

// One track of the catalogue, or of an audio file opened from disk (then `id` is "file:" + its path
// and `externalFileURL` is set). Lists identify it by `id`; equality covers every field, so two
// values of one track differ when, say, only `favorite` or `downloadState` differs. Every field has
// an initialiser, here as in the other records, so designated initialisers may leave fields out.
struct Track {
    std::string id{};
    std::string title{};
    std::optional<std::int64_t> trackNo{};
    std::int64_t discNo = 0;
    std::int64_t durationMs = 0;
    std::optional<std::int64_t> year{};
    std::string codec{};
    std::string container{};
    std::optional<std::int64_t> sampleRate{};
    std::optional<std::int64_t> bitDepth{};
    std::optional<std::int64_t> channels{};
    std::optional<std::int64_t> bitrate{};
    std::string artistID{};
    std::string artistName{};
    std::string albumID{};
    std::string albumTitle{};
    std::string albumArtistName{};
    std::optional<std::string> artworkID{};
    std::optional<std::string> genre{};
    std::optional<std::string> lyricsState{};
    std::optional<std::string> assetID{};
    std::optional<std::string> sha256{};
    std::int64_t sizeBytes = 0;
    std::optional<std::string> mime{};
    bool hasCompatRendition = false;
    std::optional<std::int64_t> compatSizeBytes{};
    bool favorite = false;
    std::optional<DownloadState> downloadState{};
    std::optional<std::string> localRelativePath{};
    bool removedRemotely = false;
    std::optional<std::filesystem::path> externalFileURL{};

    bool isDownloaded() const {
        return downloadState == DownloadState::done && localRelativePath.has_value();
    }

    // Codecs the server also offers as a compatible rendition (Vorbis, Opus, DSD): streams of them
    // play the rendition, and so does a downloaded original the decoder cannot read.
    bool needsCompatRendition() const;

    bool operator==(const Track&) const = default;
};

} // namespace lyrelle

template <> struct std::hash<lyrelle::Track> {
    std::size_t operator()(const lyrelle::Track& t) const noexcept {
        return lyrelle::HashCombine::of(
            t.id, t.title, t.trackNo, t.discNo, t.durationMs, t.year, t.codec, t.container, t.sampleRate,
            t.bitDepth, t.channels, t.bitrate, t.artistID, t.artistName, t.albumID, t.albumTitle,
            t.albumArtistName, t.artworkID, t.genre, t.lyricsState, t.assetID, t.sha256, t.sizeBytes, t.mime,
            t.hasCompatRendition, t.compatSizeBytes, t.favorite, t.downloadState, t.localRelativePath,
            t.removedRemotely, t.externalFileURL);
    }
};
