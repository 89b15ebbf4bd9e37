/*
 * Decides which bytes a track plays from and opens them as a source. An external file wins
 * outright; otherwise the order is the downloaded original, a complete copy in the stream cache,
 * then an HTTP stream when online. The offline check tries the same local places without opening
 * them. Cache lookup and streaming both take their key and length from one choice between original
 * and rendition, so a file streamed earlier is found again under the same key.
 */
#include "Audio/AudioDecoder.hpp"
#include "Audio/LocalFileSource.hpp"
#include "Audio/LoudnessAnalyzer.hpp"
#include "Audio/PlaybackError.hpp"
#include "Audio/SourceError.hpp"
#include "Library/LibraryStore.hpp"
#include "Server/EntityTag.hpp"
#include "Session/LibrarySession.hpp"
#include "Storage/StreamCache.hpp"

#include <cerrno>

namespace lyrelle {
namespace fs = std::filesystem;
namespace {

// Keeps the cache files of a rendition apart from those of the original, which is cached under the
// bare asset ID.
constexpr std::string_view renditionKeyPrefix = "compat-";

AudioFileTypeID originalTypeHint(const Track& track) {
    return AudioDecoder::typeHint(track.mime.value_or(""), track.container, track.codec);
}

} // namespace

// Picks the cache key and byte length for streaming, and throws when the chosen form has no
// positive size. With asset ID "a1" and a 5000 byte rendition, a track that needs the rendition
// gives "compat-a1", 5000, true; one that does not gives "a1" and its own size.
LibrarySession::StreamedFile LibrarySession::streamedFile(const Track& track) {
    if (track.needsCompatRendition()) {
        if (track.compatSizeBytes.value_or(0) <= 0) {
            throw PlaybackError::noFile();
        }
        return {std::string(renditionKeyPrefix) + track.assetID.value_or("na"), *track.compatSizeBytes, true};
    }
    if (!track.assetID || track.sizeBytes <= 0) {
        throw PlaybackError::noFile();
    }
    return {*track.assetID, track.sizeBytes, false};
}

// Ogg and DSD originals too when the decoder reads them; only a codec it cannot decode plays the
// server's rendition instead.
bool LibrarySession::playsFromDownload(const Track& track) const {
    return !track.needsCompatRendition() || decodesCodec_(track.codec);
}

bool LibrarySession::isAvailableOffline(const Track& track) const {
    if (track.externalFileURL) {
        std::error_code unreadable;
        return fs::exists(*track.externalFileURL, unreadable);
    }
    if (playsFromDownload(track) && storage_->localFileURL(track)) {
        return true;
    }
    try {
        // Throws for a track with nothing to stream, which here simply means that no cached copy
        // can exist.
        const StreamedFile streamed = streamedFile(track);
        return StreamCache::completeFile(storage_->streamCacheDirectory(), track.id, streamed.key)
            .has_value();
    } catch (const PlaybackError&) {
        return false;
    }
}

// In decibels, so 0 leaves the level unchanged; that is the answer for a track without an asset ID
// or without a stored measurement.
float LibrarySession::normalisationGain(const Track& track) const {
    if (!track.assetID) {
        return 0;
    }
    const auto measured = store_->loudness(*track.assetID);
    return measured ? LoudnessAnalyzer::gainDB(measured->lufs, measured->peak, LoudnessAnalyzer::targetLUFS)
                    : 0;
}

ResolvedSource LibrarySession::openedFileSource(const fs::path& file) {
    return {std::make_shared<LocalFileSource>(file), AudioDecoder::typeHintForFile(file), SourceKind::file, 0,
            false};
}

ResolvedSource LibrarySession::resolveSource(const Track& track, bool withGain) {
    if (track.externalFileURL) {
        return openedFileSource(*track.externalFileURL);
    }
    const AudioFileTypeID hint = originalTypeHint(track);
    const float gain = withGain ? normalisationGain(track) : 0;

    // Kept for the error choice at the end. When the download is allowed but its file is not
    // found, a track that needs the rendition falls through to the rendition, even if its codec
    // can be decoded.
    const bool fromDownload = playsFromDownload(track);
    if (fromDownload) {
        if (const auto downloaded = storage_->localFileURL(track)) {
            return {std::make_shared<LocalFileSource>(*downloaded), hint, SourceKind::local, gain, false};
        }
    }

    const StreamedFile streamed = streamedFile(track);
    // The track's own type hint describes the original, so a rendition gets the m4a hint and no
    // gain.
    const AudioFileTypeID streamedHint = streamed.isRendition ? audioFileType::m4a : hint;
    const float streamedGain = streamed.isRendition ? 0 : gain;
    if (const auto copy =
            StreamCache::completeFile(storage_->streamCacheDirectory(), track.id, streamed.key)) {
        return {std::make_shared<LocalFileSource>(*copy), streamedHint, SourceKind::cache, streamedGain,
                streamed.isRendition};
    }
    if (api_.connectivity().isOnline()) {
        std::shared_ptr<ProgressiveHTTPSource> source;
        if (streamed.isRendition) {
            // No entity tag or checksum goes along: both values at hand, the asset ID and the
            // track's SHA, belong to the original.
            source = makeStreamSource(track, streamed.key, streamed.length, std::nullopt, std::nullopt,
                                      {{"v", "compat"}});
        } else {
            auto etag = assetEntityTag(streamed.key);
            if (!etag) {
                throw PlaybackError::noFile(); // an asset id that no If-Range can carry
            }
            source =
                makeStreamSource(track, streamed.key, streamed.length, std::move(etag), track.sha256, {});
        }
        return {std::move(source), streamedHint, SourceKind::stream, streamedGain, streamed.isRendition};
    }
    // Also a downloaded Ogg or DSD original: it would play from the library folder if that were there.
    if ((!streamed.isRendition || fromDownload) && track.isDownloaded()) {
        // Both cases that lead here have already looked for the downloaded file and found none. A
        // downloaded track whose codec cannot be decoded gets the next error instead, because its
        // original was never looked for.
        throw PlaybackError::libraryFolderMissing();
    }
    throw PlaybackError::notAvailableOffline();
}

std::shared_ptr<ProgressiveHTTPSource>
LibrarySession::makeStreamSource(const Track& track, std::string_view key, std::int64_t length,
                                 std::optional<std::string> etag, std::optional<std::string> expectedSHA,
                                 const APIClient::Query& query) {
    // The first request is built only to be dropped: an error in building it reaches the caller
    // before any source exists.
    const std::string path = "stream/" + APIClient::segment(track.id);
    (void)api_.authorizedRequest(path, query, "GET");

    const fs::path folder = storage_->streamCacheDirectory();
    const auto cache = StreamCache::audioURL(folder, track.id, key);
    const auto ranges = StreamCache::rangesURL(folder, track.id, key);
    const auto done = StreamCache::doneURL(folder, track.id, key);
    if (!cache || !ranges || !done) {
        throw SourceError::io(ENAMETOOLONG);
    }
    // The source may outlive the session: it refers only to the application's client.
    APIClient& api = api_;
    // The callbacks run after this function has returned, so they hold path and query by value and
    // only the client by reference. Each makeRequest call builds a new authorized request.
    return ProgressiveHTTPSource::make({
        .length = length,
        .files = {*cache, *ranges, *done},
        .etag = std::move(etag),
        .expectedSHA = std::move(expectedSHA),
        .onOffline = [&api] { api.connectivity().noteFailure(); },
        .makeRequest = [&api, path, query] { return api.authorizedRequest(path, query, "GET"); },
        .sleeper = {},
        .clock = nullptr,
    });
}

} // namespace lyrelle
