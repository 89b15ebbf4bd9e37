#pragma once

// Threading contract
// - One DownloadTransfer per library session: the DownloadManager calls `fetch` on its transfer
//   threads, several at once for different tracks, never twice at once for one track. A call blocks
//   for the whole download: the store, the file system, the network (idle timeout 30 s), the hash
//   and the artwork (until `stop`, or up to the artwork store's own timeouts).
// - Placements (choosing the file's path, installing the file, marking the row done) run one at a
//   time under the placement mutex, so two tracks that resolve to one path never both take it. The
//   mutex is held across those store and file calls only, never across a network wait.
// - Finished files are hashed on one worker thread of lowered priority, one file after another,
//   while the transfer's own thread waits for the digest.
// - The store, the client, the storage manager and the artwork store must outlive it, and it must
//   outlive the manager that calls it (whose destructor joins the transfer threads).

#include "Base/Clock.hpp"
#include "Base/WorkerPool.hpp"
#include "Library/Track.hpp"
#include "Storage/DownloadManager.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <stop_token>
#include <string>

namespace lyrelle {

class APIClient;
class ArtworkStore;
class LibraryStore;
class StorageManager;

// Brings one track's original from "stream/<id>" into the library folder: resumes the partial file
// where it stopped (or starts from a complete stream-cache copy), checks what the server sends
// against the catalogue (status, entity tag, range, size, SHA-256), files it by artist and album,
// marks the row done and puts the album's cover beside it.
class DownloadTransfer {
public:
    static constexpr std::chrono::seconds requestTimeout{30};
    // Room that must stay free on the library's volume beyond the bytes still to come.
    static constexpr std::int64_t spaceMargin = 100'000'000;

    DownloadTransfer(LibraryStore& store, APIClient& api, StorageManager& storage, ArtworkStore& artwork,
                     const Clock& clock = Clock::system());
    DownloadTransfer(const DownloadTransfer&) = delete;
    DownloadTransfer& operator=(const DownloadTransfer&) = delete;

    // The manager's transfer (DownloadManager::Fetch): returns once the file is filed and its row is
    // done, having reported the live progress at most every 0.5 s while the body arrived and once at
    // its end. Throws DownloadFailure (notFound, noAsset, integrity, assetChanged, http), StorageError
    // (rootUnavailable, also in place of any file failure once the library folder is gone,
    // insufficientSpace), APIError (offline for 502-504, unauthenticated for 401 after the client's
    // handler ran), TransportError, CancelledError once `stop` is requested, or the system's error.
    // The room needed is the catalogue's size, else the length the answer announces; a full disk
    // while writing is insufficientSpace too. The partial file keeps its bytes for the next attempt, except after an
    // integrity failure or a changed asset (emptied or deleted), a full disk while the size is
    // unknown (deleted) and a 200 answer to a resumed request (written again from the start).
    void fetch(const std::string& trackID, std::stop_token stop,
               const DownloadManager::ProgressReport& report);
    // `fetch`, for a manager that this object outlives.
    DownloadManager::Fetch fetchFunction();

private:
    // The track when it can be downloaded at all.
    Track downloadableTrack(const std::string& trackID) const;
    // `fetch` once the track is known to be downloadable.
    void download(const Track& track, std::stop_token stop, const DownloadManager::ProgressReport& report);
    // Throws StorageError::rootUnavailable when the library folder is gone.
    void throwIfFolderLost() const;
    // Bytes already held in the partial file, after taking a complete stream-cache copy when there is
    // no partial and emptying a partial longer than the file.
    std::int64_t heldBytes(const Track& track, const std::filesystem::path& partial) const;
    void checkSpace(std::int64_t needed) const;
    // Requests the rest of the file and appends it to the partial, flushed to disk.
    void receive(const Track& track, const std::filesystem::path& partial, std::int64_t have,
                 std::stop_token stop, const DownloadManager::ProgressReport& report);
    // The size of a complete partial that matches the catalogue's size and digest.
    std::int64_t verifiedSize(const Track& track, const std::filesystem::path& partial);
    std::string sha256OnWorker(const std::filesystem::path& file);
    // Installs the file and marks the row done; its relative path.
    std::string place(const Track& track, const std::filesystem::path& partial, std::int64_t size);
    // Where the file goes: the row's path, else the track's own path, with its id added when another
    // row or file holds that path.
    std::string placement(const Track& track) const;
    void addCover(const Track& track, const std::string& relativePath, std::stop_token stop);

    LibraryStore& store_;
    APIClient& api_;
    StorageManager& storage_;
    ArtworkStore& artwork_;
    const Clock& clock_;
    std::mutex placing_;
    // Last, so that its thread is joined before anything it uses goes.
    WorkerPool hasher_;
};

} // namespace lyrelle
