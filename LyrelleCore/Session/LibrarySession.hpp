#pragma once

// Threading contract
// - One LibrarySession per signed-in account, always owned through std::shared_ptr (`open` is the
//   only way to make one). It has no lock and no thread of its own but the loudness worker: each
//   operation runs on the caller's thread and forwards to the components it owns, which serialise
//   themselves. Operations block on the store, the file system and the network: call them from
//   worker threads. isAvailableOffline alone is cheap enough for the UI thread (a few stat calls).
// - Work that outlives a call never refers to the session: a stream source it makes uses only the
//   application's API client and its Connectivity; sync passes, lyrics requests and the loudness
//   analysis watch the session's cancel token, which `close` stops. Whoever keeps running work
//   beyond one call (a command, an observer) holds the session weakly.
// - After `close` the store refuses every statement: reads answer empty, writes are dropped, so a
//   late caller neither crashes nor writes anything; a move is refused.
// - The API client, its Connectivity and its transport must outlive the session and every source it
//   made.

#include "Audio/AudioDecoder.hpp"
#include "Audio/ProgressiveHTTPSource.hpp"
#include "Audio/ResolvedSource.hpp"
#include "Base/WorkerPool.hpp"
#include "Library/Lyrics.hpp"
#include "Library/PinKind.hpp"
#include "Library/Track.hpp"
#include "Server/APIClient.hpp"
#include "Server/Account.hpp"
#include "Server/AuthService.hpp"
#include "Storage/StorageManager.hpp"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>

namespace lyrelle {

class ArtworkStore;
class DownloadManager;
class DownloadTransfer;
class LibraryStore;
class SyncEngine;

// The object graph of one signed-in account: its folder, store, library folder, artwork, download
// queue, synchronisation and sign-in service over the application's API client, with the operations
// that several screens share: pins, moving the library folder, turning a track into a playable
// source, lyrics and loudness measurement.
class LibrarySession {
public:
    static constexpr std::string_view accountsFolderName = "Accounts";
    static constexpr std::string_view databaseName = "library.sqlite";
    // The store's key for the library folder's path.
    static constexpr std::string_view libraryRootKey = "library.root";

    struct Options {
        // The application's data folder; the account's folder is dataDirectory/Accounts/<key>.
        std::filesystem::path dataDirectory{};
        // The library folder the user chose at launch; it wins over the stored one.
        std::optional<std::filesystem::path> libraryRoot{};
        // Clamped to 1…8.
        int maxConcurrentDownloads = 3;
        // The user's music folder as the application finds it; empty: $HOME/Music.
        std::filesystem::path musicFolder{};
        // The file operations on the library folder (installing downloads, moving it); tests put
        // one in that holds or fails them. Must outlive the session.
        const FileOps* libraryFiles = &FileOps::system();
        // Whether the decoder reads the originals of a codec the server also renders (Ogg, DSD);
        // tests put in a build that lacks one.
        bool (*decodesCodec)(std::string_view codec) = &AudioDecoder::decodesCodec;
    };

    // Builds the session in order: the account folder (its creation failing throws; its owner's
    // alone, mode 0700), the store (failing to open throws), the library folder (the override, else
    // the stored one, else the default; neither of the last two when another account's marker holds
    // it: the default then takes the server's name, then the account key, after its own), the storage
    // manager, the library folder's preparation, the stored library folder, the artwork store, the
    // download manager (not started), the sync engine, the sign-in service. A library folder that
    // comes from the store and no longer exists is not prepared, so a detached disk is never
    // recreated on the system disk; other preparation failures are ignored.
    static std::shared_ptr<LibrarySession> open(APIClient& api, Account account, const Options& options);
    ~LibrarySession();
    LibrarySession(const LibrarySession&) = delete;
    LibrarySession& operator=(const LibrarySession&) = delete;

    // The account folder's name: the base URL's host (or "server"), "-" and its port when it names
    // one, "_" and the account id, made one safe path component of at most 110 characters.
    static std::string accountKey(std::string_view baseURL, std::string_view accountID);
    // musicFolder (or $HOME/Music when empty) / "Lyrelle" / the display name, or the e-mail when the
    // display name is empty, made one safe component of at most 60 characters ("Bibliothèque" when
    // nothing is left).
    static std::filesystem::path defaultLibraryRoot(const Account& account,
                                                    const std::filesystem::path& musicFolder);

    const Account& account() const { return account_; }
    APIClient& api() const { return api_; }
    Connectivity& connectivity() const { return api_.connectivity(); }
    LibraryStore& store() const { return *store_; }
    StorageManager& storage() const { return *storage_; }
    ArtworkStore& artwork() const { return *artwork_; }
    DownloadManager& downloads() const { return *downloads_; }
    SyncEngine& sync() const { return *sync_; }
    AuthService& auth() { return auth_; }

    // --- Pins and the library folder

    // Records the pin (a second one changes nothing) and signals in every case, then queues
    // `trackIDs` for download. Tracks pinned later are queued by the sync pass.
    void pin(PinKind kind, std::string_view id, std::span<const std::string> trackIDs);
    // Drops the pin and signals, then removes the downloads of those of `trackIDs` that no other pin
    // still covers: a track of a pinned album keeps its file when a playlist holding it is unpinned.
    void unpin(PinKind kind, std::string_view id, std::span<const std::string> trackIDs);
    // Queues the tracks for download; how many were queued.
    std::int64_t enqueueDownloads(std::span<const std::string> trackIDs);
    // Moves the library folder with its downloads to `to` once the downloads are paused and the
    // running transfers have ended, storing the new place once every copy is on disk and before the
    // old folder is cleared, so that a crash at any step leaves a stored folder that holds every
    // download; blocks for the whole copy, reporting progress on the calling thread. A failure
    // resumes the downloads and is thrown unchanged (LibraryMoveError::writeFailed when the new place
    // cannot be stored), the stored place untouched. A second move while one runs is refused with
    // LibraryMoveError::alreadyRunning before anything is paused; after `close`, with CancelledError.
    void moveLibrary(const std::filesystem::path& to, const StorageManager::MoveProgress& progress);
    // Stops the downloads and waits until each has written its row (a transfer ends at its next
    // check, a back-off at once, its row queued for the next session), cancels the session's work
    // (sync passes, lyrics requests, the loudness analysis after its current file, every artwork
    // request) and closes the store. Blocks: never on the UI thread. The session is unusable
    // afterwards.
    void close();

    // --- Playable sources

    // Whether resolveSource can succeed without the server: a file opened from disk that exists, a
    // downloaded original whose file is there and plays, or a complete stream-cache copy of what
    // resolveSource would stream. A Vorbis, Opus or DSD track whose codec the decoder cannot read
    // counts only with a complete copy of the rendition, since its downloaded original does not play.
    bool isAvailableOffline(const Track& track) const;

    // The best copy of the track: the file opened from disk; the downloaded original; a complete
    // stream-cache copy; a stream from the server while it is reachable. Vorbis, Opus and DSD tracks
    // play their downloaded original when the decoder reads their codec, and otherwise the server's
    // compatible rendition, from the cache or streamed. With `withGain` the original (never a
    // rendition or a file from disk) gets the normalisation gain of its stored measurement. Throws
    // PlaybackError (noFile: the server has no such file; offline: libraryFolderMissing when the
    // original of a downloaded track is gone and would have played, else notAvailableOffline),
    // SourceError from opening a file, APIError when no request can be made.
    ResolvedSource resolveSource(const Track& track, bool withGain);
    // A file opened from disk as it plays, without a gain; also what plays while no session is open.
    // Throws SourceError when the file cannot be opened.
    static ResolvedSource openedFileSource(const std::filesystem::path& file);

    // A progressive stream of "stream/<track id>" with `query`, over the stream-cache files of
    // `key`. Throws APIError when no request can be built (forced offline, no credential) and
    // SourceError::io when the cache file cannot be opened or named. Each request carries the
    // credential held when it is built; a failure to reach the server marks it unreachable.
    std::shared_ptr<ProgressiveHTTPSource> makeStreamSource(const Track& track, std::string_view key,
                                                            std::int64_t length,
                                                            std::optional<std::string> etag,
                                                            std::optional<std::string> expectedSHA,
                                                            const APIClient::Query& query);

    // --- Lyrics and loudness

    // The stored copy when the track is a file from disk, the server is out of reach or the copy is
    // "ready"; else the server's answer, stored when "ready" or "empty" (the stored copy when the
    // request fails or answers null). Never throws.
    std::optional<Lyrics> lyrics(const Track& track);

    // Measures up to `limit` downloaded originals without a measurement, one file at a time on a
    // worker of the lowest priority while the caller waits, and stores each asset's loudness and
    // peak, or (-14, 1) when nothing could be measured. Files that are missing stay for a later call;
    // an asset shared by several tracks is measured once. `stop` (or `close`) lets the file in
    // progress finish and skips the rest. No change signal.
    void analyzeLoudness(std::int64_t limit, std::stop_token stop = {});

private:
    struct Token {};

public:
    LibrarySession(Token, APIClient& api, Account account, const Options& options);

private:
    // What resolveSource streams for a track; throws PlaybackError::noFile when the server has none.
    struct StreamedFile {
        std::string key;
        std::int64_t length = 0;
        bool isRendition = false;
    };
    static StreamedFile streamedFile(const Track& track);
    // Whether a downloaded original of the track plays from its file.
    bool playsFromDownload(const Track& track) const;

    float normalisationGain(const Track& track) const;

    APIClient& api_;
    const Account account_;
    // Stopped by `close`: ends sync passes, lyrics requests and the loudness analysis.
    std::stop_source cancel_;
    std::atomic<bool> closed_ = false;
    std::atomic<bool> moving_ = false;
    bool (*const decodesCodec_)(std::string_view codec);

    std::unique_ptr<LibraryStore> store_;
    std::unique_ptr<StorageManager> storage_;
    std::shared_ptr<ArtworkStore> artwork_;
    std::unique_ptr<DownloadTransfer> transfer_;
    std::unique_ptr<DownloadManager> downloads_;
    std::unique_ptr<SyncEngine> sync_;
    AuthService auth_;
    // Last, so that a measurement still running ends before anything goes.
    WorkerPool loudnessWorker_;
};

} // namespace lyrelle
