#pragma once

// Threading contract
// - One StorageManager per account session, shared by the download workers, the source resolver, the
//   library session and the application model. Every operation may be called from any thread at the
//   same time as the others.
// - Every operation that touches the file system blocks on it (a usage figure walks three folders, a
//   hash reads a whole file): call them from worker threads, never from the UI thread.
// - The only mutable state is the library folder (`root`) and whether a move runs. One mutex guards
//   both; an operation copies the root under the mutex and then works on its copy with the mutex
//   released, so no file-system call ever runs under it. An operation may take more than one copy and
//   so see a move that completes meanwhile. Everything else relies on the file system's own atomicity
//   (renames, unlinks).
// - moveLibrary blocks for the whole copy and reports progress on the calling thread. One move runs
//   at a time; the caller pauses the downloads around it, as nothing else keeps them out of the old
//   folder during the copy.
//
// Layout
//   dataDirectory/library.sqlite        the account's database (written by the store)
//   dataDirectory/artwork/              the artwork cache
//   dataDirectory/stream-cache/         the stream cache (StreamCache names)
//   root/.lyrelle/library.json          the marker: the folder is this account's library
//   root/.lyrelle/partial/              downloads in progress
//   root/artist/album/file, cover.jpg   downloaded originals and their album's cover
//
// Errors: a condition of the storage is a StorageError; the system's own errors pass through as
// std::system_error (std::filesystem::filesystem_error included). Clean-up steps (pruning emptied
// folders, removing partials, clearing and trimming caches) absorb every error.

#include "Base/Clock.hpp"
#include "Library/Track.hpp"
#include "Platform/FileOps.hpp"
#include "Platform/VolumeInfo.hpp"
#include "Storage/StorageUsage.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace lyrelle {

class StorageManager {
public:
    // The marker's fixed texts.
    static constexpr std::string_view appName = "Lyrelle";
    static constexpr std::string_view markerNote = "Les fichiers audio de ce dossier sont les originaux, non "
                                                   "modifiés. Ce fichier indique seulement que Lyrelle gère "
                                                   "ce dossier.";

    // Creates the data folder with its "artwork" and "stream-cache" folders, ignoring failures (the
    // operations on a missing folder then fail or find nothing, as each says). Never touches `root`.
    // `volumes`, `clock` and `files` must outlive the manager.
    StorageManager(std::filesystem::path dataDirectory, std::filesystem::path root, std::string accountKey,
                   const VolumeInfo& volumes = VolumeInfo::system(), const Clock& clock = Clock::system(),
                   const FileOps& files = FileOps::system());

    StorageManager(const StorageManager&) = delete;
    StorageManager& operator=(const StorageManager&) = delete;

    // Fixed paths; no file-system access.
    const std::filesystem::path& dataDirectory() const { return dataDirectory_; }
    const std::string& accountKey() const { return accountKey_; }
    std::filesystem::path databaseURL() const;
    std::filesystem::path artworkDirectory() const;
    std::filesystem::path streamCacheDirectory() const;

    // A copy of the library folder; changes only when a move completes.
    std::filesystem::path root() const;
    std::filesystem::path partialDirectory() const;

    // The library folder carries a marker naming this account. False while its volume is away, and
    // for a folder that another account (the same person on another server) keeps its library in.
    bool isRootAvailable() const;

    // The account that the marker in `folder` names; none without a readable marker naming one.
    static std::optional<std::string> libraryOwner(const std::filesystem::path& folder);

    // Readies the library folder for this account: creates ".lyrelle/partial" (and the folders above
    // it), then keeps a marker naming this account untouched, refuses one naming another account
    // with StorageError::notManaged (writing nothing), and replaces anything else (missing, unreadable,
    // not JSON, no string "account") with a fresh marker, written atomically. Creation and write
    // failures are thrown.
    void prepareRoot();

    // --- Downloaded originals

    // "artist/album (year)/NN title.ext" relative to the library folder, each part sanitised;
    // `multiDisc` puts the disc number before the track number on every disc.
    static std::string relativePath(const Track& track, bool multiDisc);
    // The extension for a format, without the dot: codec and container compared lower-cased, the MIME
    // type exactly; "bin" when nothing matches.
    static std::string fileExtension(std::string_view codec, std::string_view container,
                                     const std::optional<std::string>& mime);

    // root/.lyrelle/partial/<track id>.<asset id or "na">.part, the ids through fileSafeId; none when
    // the ids cannot name a file (the track then has no asset to download).
    std::optional<std::filesystem::path> partialFileURL(std::string_view trackID,
                                                        const std::optional<std::string>& assetID) const;
    // Deletes the track's partial files but the one of `keptAssetID`: every "<track id>.<asset id>.part"
    // whose asset id is one segment (no "."; "na" included), and those of `assetIDs` by their exact
    // names, only inside a library folder whose marker names this account. A longer name such as
    // "12.a.b.part" may be track "12.a"'s partial of asset "b" and is taken only by exact name. Errors
    // are ignored.
    void removePartials(std::string_view trackID, const std::vector<std::string>& assetIDs,
                        const std::optional<std::string>& keptAssetID = std::nullopt) const;

    // Moves a verified partial file to root/relativePath, replacing a file there in one step and
    // creating the folders on the way. Throws StorageError::rootUnavailable without a marker,
    // StorageError::notManaged when the marker names another account or the target would leave the
    // library folder (symbolic links resolved), and the system's error when a folder cannot be made
    // or the rename fails (the partial then stays where it was).
    void installDownload(const std::filesystem::path& partial, std::string_view relativePath) const;

    // Deletes root/relativePath (a missing file is no error), then every folder it leaves holding
    // nothing but ".DS_Store" and "cover.jpg", up to but never including the library folder. Throws
    // StorageError::notManaged when the folder has no marker naming this account or the path leaves it,
    // StorageError::rootUnavailable when the folder itself is missing, and the deletion's error (then
    // nothing is pruned).
    void removeDownloadedFile(std::string_view relativePath) const;

    // The downloaded original of a track whose download is done, when its file is there.
    std::optional<std::filesystem::path> localFileURL(const Track& track) const;
    // The library folder joined with a relative path (a leading "/" counts as relative).
    std::filesystem::path fileURL(std::string_view relativePath) const;

    // The file's SHA-256 as 64 lower-case hex digits, read in 1 MiB pieces. Throws std::system_error
    // when the file cannot be opened or read.
    static std::string sha256Hex(const std::filesystem::path& file);

    // Free bytes on the volume that holds `path`, or its nearest existing ancestor; 0 when unknown.
    std::int64_t volumeFreeSpace(const std::filesystem::path& path) const;

    // --- Usage and caches

    // The figures of this account's storage; `downloadedBytes` is what the store records.
    StorageUsage usage(std::int64_t downloadedBytes) const;
    // The sizes of the regular files below `folder` (symbolic links not followed); entries that
    // cannot be read count 0, a folder that cannot be read counts 0.
    static std::int64_t folderSize(const std::filesystem::path& folder);

    // Deletes every entry of dataDirectory/name; the folder itself stays. Errors are ignored.
    void clearFolder(std::string_view name) const;
    void clearStreamCache() const;
    void clearArtwork() const;

    // Deletes top-level stream-cache entries, least recently used first, while their total size is
    // above `limit`, leaving those whose names begin with one of `keptPrefixes` (names as stored, see
    // StreamCache). Entries are ordered by access time, else modification time. Access times are
    // approximate on Linux: under the default "relatime" mount option the kernel refreshes one only
    // when it is older than the file's last change or a day old, so a copy played again today may
    // still look a day old. Errors are ignored; a failed deletion still counts as freed, so one pass
    // never loops.
    void pruneStreamCache(std::int64_t limit, const std::set<std::string>& keptPrefixes) const;

    // --- Moving the library folder

    // A downloaded original as the store records it.
    struct LibraryFile {
        std::string relativePath;
        std::int64_t sizeBytes = 0;
    };
    // Bytes copied so far (the recorded sizes of the files done) and the total of all recorded sizes.
    using MoveProgress = std::function<void(std::int64_t copied, std::int64_t total)>;
    // Records the new folder as the library's lasting place; a throw aborts the move.
    using RootRecord = std::function<void(const std::filesystem::path& newFolder)>;
    // Room required on another volume beyond the files themselves.
    static constexpr std::int64_t moveSpaceMargin = 200'000'000;

    // Moves the library to `newFolder`: copies every listed file that exists (replacing a file at its
    // place), checks each copy's size, copies an album's "cover.jpg" along, carries the marker over
    // byte for byte, makes sure the copies are on disk, switches the root, then deletes the moved
    // files, the covers and folders they leave behind, the old marker folder and the old folder when
    // nothing but ".DS_Store" is left, ignoring every error from the switch on.
    // Returns at once, without progress, when both folders resolve to one. Before copying anything
    // it throws StorageError::notManaged when one folder lies inside the other or the new folder is a
    // library with another (or no readable) account in its marker, StorageError::rootUnavailable when
    // the current folder carries no marker, StorageError::destinationNotEmpty when the new folder is
    // no library and holds anything but ".DS_Store", and StorageError::insufficientSpace (the total
    // and the free bytes) when the new folder lies on another volume with less than the total plus
    // moveSpaceMargin free. LibraryMoveError::alreadyRunning refuses a second move while one runs.
    // A copy that fails, or comes out with another size (LibraryMoveError::writeFailed), deletes the
    // verified copies and is thrown; the root and the old folder are then unchanged.
    // A current folder whose marker names another account is StorageError::notManaged as well.
    // `record` runs once everything is copied and on disk, before the root switches and before
    // anything of the old folder is deleted, so that a crash at any step leaves the recorded folder
    // complete; what it throws aborts the move as a failed copy does.
    void moveLibrary(const std::filesystem::path& newFolder, const std::vector<LibraryFile>& files,
                     const MoveProgress& progress, const RootRecord& record = {});

private:
    static constexpr std::string_view databaseName = "library.sqlite";
    static constexpr std::string_view artworkName = "artwork";
    static constexpr std::string_view streamCacheName = "stream-cache";
    static constexpr std::string_view partialName = "partial";

    static std::filesystem::path partialFolder(const std::filesystem::path& root);
    // `root` with a relative path appended, never replaced by it.
    static std::filesystem::path joined(const std::filesystem::path& root, std::string_view relativePath);
    // The "account" of a marker's text when it is a JSON object with that member as a string.
    static std::optional<std::string> markerAccount(std::string_view markerText);
    // The marker in `folder` names this account: only then is the folder this account's library.
    bool ownsLibrary(const std::filesystem::path& folder) const;

    // The steps of moveLibrary.
    void checkMoveTarget(const std::filesystem::path& oldFolder, const std::filesystem::path& newFolder,
                         std::int64_t total) const;
    // The relative paths copied and verified, in order.
    std::vector<std::string> copyLibrary(const std::filesystem::path& oldFolder,
                                         const std::filesystem::path& newFolder,
                                         const std::vector<LibraryFile>& files, std::int64_t total,
                                         const MoveProgress& progress) const;
    void clearOldLibrary(const std::filesystem::path& oldFolder, const std::vector<std::string>& moved) const;

    const std::filesystem::path dataDirectory_;
    const std::string accountKey_;
    const VolumeInfo& volumes_;
    const Clock& clock_;
    const FileOps& files_;

    mutable std::mutex mutex_;
    std::filesystem::path root_; // guarded by mutex_
    bool moving_ = false;        // guarded by mutex_
};

} // namespace lyrelle
