#include "Storage/DownloadTransfer.hpp"

#include "Base/FileDescriptor.hpp"
#include "Base/FileSafeId.hpp"
#include "Base/SystemError.hpp"
#include "Library/LibraryStore.hpp"
#include "Server/APIClient.hpp"
#include "Server/ContentRange.hpp"
#include "Server/EntityTag.hpp"
#include "Server/HTTPByteStream.hpp"
#include "Server/TransportError.hpp"
#include "Storage/ArtworkStore.hpp"
#include "Storage/DownloadFailure.hpp"
#include "Storage/StorageError.hpp"
#include "Storage/StorageManager.hpp"
#include "Storage/StreamCache.hpp"
#include "Storage/TransferPace.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <future>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace lyrelle {
namespace fs = std::filesystem;
namespace {

// Below every other thread of the process, so that hashing a large file never holds up playback or
// the transfers; the kernel derives the thread's disk priority from it as well.
constexpr int hashingNiceness = 10;
// The artwork sizes fetched for a downloaded album: the grids' and the cover's.
constexpr int gridArtworkSize = 320;
constexpr int coverArtworkSize = 640;
constexpr std::string_view coverName = "cover.jpg";
constexpr std::size_t suffixIDLength = 8;
// Chunks of 256 KiB rather than libcurl's 16 KiB: the two threads hand over fewer, larger pieces. The
// queue of chunks not yet written holds two: the socket's own buffer already absorbs a slow disk, and
// a queue of megabytes made the allocator grow and trim its heap over and over, which tripled the CPU
// time of four transfers running at once.
constexpr std::size_t receiveBufferBytes = 256 * 1024;
constexpr std::size_t receiveQueueBytes = 2 * receiveBufferBytes;

// None when nothing can be read at `path`.
std::optional<std::int64_t> sizeOf(const fs::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return std::int64_t(status.st_size);
}

void emptyFile(const fs::path& path) {
    fs::resize_file(path, 0);
}

void removeIgnoringErrors(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

// 0 when absent or not a plain decimal number.
std::int64_t contentLength(const HTTPByteStream::Head& head) {
    const std::string text = head.header("content-length").value_or("");
    std::int64_t length = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), length);
    return error == std::errc() && end == text.data() + text.size() && length > 0 ? length : 0;
}

void writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            throw std::system_error(written == 0 ? ENOSPC : errno, std::generic_category(),
                                    "writing a download");
        }
        bytes.remove_prefix(std::size_t(written));
    }
}

// The status rules: the offset the body is written from, or the failure the answer means. Throwing
// leaves the caller's scope, which cancels the stream.
std::int64_t bodyOffset(const HTTPByteStream::Head& head, const fs::path& partial, std::int64_t have,
                        const APIClient& api) {
    switch (head.status) {
    case 502:
    case 503:
    case 504:
        throw APIError::offline();
    case 404:
        throw DownloadFailure::notFound();
    case 416:
        emptyFile(partial);
        throw DownloadFailure::integrity();
    case 401:
        api.noteUnauthenticated();
        throw APIError::unauthenticated();
    case 200:
        // The whole file: the server ignored the range, or the file changed and If-Range failed.
        if (have >= 1) {
            emptyFile(partial);
        }
        return 0;
    case 206: {
        // A range from elsewhere, appended, would make a corrupt file that only a digest could catch.
        const auto range = ContentRange::parse(head.header("content-range").value_or(""));
        if (!range || range->first != have) {
            emptyFile(partial);
            throw DownloadFailure::integrity();
        }
        return have;
    }
    default:
        throw DownloadFailure::http(head.status);
    }
}

// "dir/name [<id>].ext": the first bytes of the track id, made safe for a file name.
std::string withIDSuffix(const std::string& relativePath, std::string_view trackID) {
    const std::string suffix = " [" + fileSafeId(trackID.substr(0, suffixIDLength)) + "]";
    const auto slash = relativePath.rfind('/');
    const auto dot = relativePath.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return relativePath + suffix;
    }
    return relativePath.substr(0, dot) + suffix + relativePath.substr(dot);
}

} // namespace

DownloadTransfer::DownloadTransfer(LibraryStore& store, APIClient& api, StorageManager& storage,
                                   ArtworkStore& artwork, const Clock& clock)
    : store_(store), api_(api), storage_(storage), artwork_(artwork), clock_(clock),
      hasher_("lyrelle.hash", 1) {
    // The pool's only thread takes this first. Lowering a priority is always allowed; should it fail
    // anyway, hashing merely runs at the normal one.
    hasher_.post([] { ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), hashingNiceness); });
}

DownloadManager::Fetch DownloadTransfer::fetchFunction() {
    return [this](const std::string& trackID, std::stop_token stop,
                  const DownloadManager::ProgressReport& report) { fetch(trackID, std::move(stop), report); };
}

void DownloadTransfer::fetch(const std::string& trackID, std::stop_token stop,
                             const DownloadManager::ProgressReport& report) {
    const Track track = downloadableTrack(trackID);
    try {
        download(track, stop, report);
    } catch (const std::system_error&) {
        throwIfFolderLost();
        throw;
    } catch (const DownloadFailure& failure) {
        // A partial deleted with its folder reads as a file of the wrong size.
        if (failure == DownloadFailure::integrity()) {
            throwIfFolderLost();
        }
        throw;
    }
}

void DownloadTransfer::throwIfFolderLost() const {
    // Whichever file or folder of the transfer went first, a library folder deleted (or a disk
    // unplugged) under it is no fault of the download and costs no attempt.
    if (!storage_.isRootAvailable()) {
        throw StorageError::rootUnavailable();
    }
}

void DownloadTransfer::download(const Track& track, std::stop_token stop,
                                const DownloadManager::ProgressReport& report) {
    const auto partial = storage_.partialFileURL(track.id, track.assetID);
    if (!partial) {
        throw DownloadFailure::noAsset(); // ids too long to name a file
    }
    // The partial folder alone: a library folder deleted meanwhile is never made again.
    fs::create_directory(partial->parent_path());
    // The partials of the track's earlier assets can never be completed: all go but this one's.
    std::vector<std::string> recordedAsset;
    if (const auto row = store_.download(track.id); row && row->assetID) {
        recordedAsset.push_back(*row->assetID);
    }
    storage_.removePartials(track.id, recordedAsset, track.assetID);
    store_.recordDownloadAsset(track.id, *track.assetID);

    const std::int64_t have = heldBytes(track, *partial);
    // A complete partial only moves within the library's volume: it needs no room and no request.
    if (track.sizeBytes < 1 || have < track.sizeBytes) {
        if (track.sizeBytes >= 1) {
            checkSpace(track.sizeBytes - have);
        }
        receive(track, *partial, have, stop, report);
    }
    const std::int64_t size = verifiedSize(track, *partial);
    if (stop.stop_requested()) {
        throw CancelledError();
    }
    addCover(track, place(track, *partial, size), stop);
}

Track DownloadTransfer::downloadableTrack(const std::string& trackID) const {
    auto track = store_.track(trackID);
    if (!track) {
        throw DownloadFailure::notFound();
    }
    // An asset id that no If-Range can carry cannot be resumed or checked against an ETag either.
    if (!track->assetID || !assetEntityTag(*track->assetID)) {
        throw DownloadFailure::noAsset();
    }
    if (!storage_.isRootAvailable()) {
        throw StorageError::rootUnavailable();
    }
    return std::move(*track);
}

std::int64_t DownloadTransfer::heldBytes(const Track& track, const fs::path& partial) const {
    auto have = sizeOf(partial);
    if (!have) {
        const auto cached =
            StreamCache::completeFile(storage_.streamCacheDirectory(), track.id, *track.assetID);
        if (cached) {
            // A failed copy leaves at most a shorter start of the same file: only more to download.
            std::error_code ignored;
            fs::copy_file(*cached, partial, ignored);
            have = sizeOf(partial);
        }
    }
    if (!have) {
        const FileDescriptor created(::open(partial.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
        if (!created) {
            throwLastError("creating a partial download");
        }
        have = 0;
    }
    if (track.sizeBytes >= 1 && *have > track.sizeBytes) {
        emptyFile(partial);
        have = 0;
    }
    return *have;
}

void DownloadTransfer::checkSpace(std::int64_t needed) const {
    const std::int64_t free = storage_.volumeFreeSpace(storage_.root());
    // Written so that no size the server announces can overflow.
    if (free - spaceMargin < needed) {
        throw StorageError::insufficientSpace(needed, free);
    }
}

void DownloadTransfer::receive(const Track& track, const fs::path& partial, std::int64_t have,
                               std::stop_token stop, const DownloadManager::ProgressReport& report) {
    const std::string entityTag = assetEntityTag(*track.assetID).value();
    HttpRequest request = api_.authorizedRequest("stream/" + APIClient::segment(track.id), {}, "GET");
    request.timeout = requestTimeout;
    request.receiveBufferBytes = receiveBufferBytes;
    if (have >= 1) {
        request.headers.set("Range", "bytes=" + std::to_string(have) + "-");
        // A changed file then comes whole (200), never as the rest of another one.
        request.headers.set("If-Range", entityTag);
    }
    // Leaving this function, normally or by an exception, cancels the transfer.
    HTTPByteStream stream(receiveQueueBytes);
    const HTTPByteStream::Head head = stream.start(std::move(request), stop);
    const std::int64_t offset = bodyOffset(head, partial, have, api_);
    if (const auto etag = head.header("etag"); etag && *etag != entityTag) {
        removeIgnoringErrors(partial);
        throw DownloadFailure::assetChanged();
    }
    const std::int64_t expected = track.sizeBytes >= 1 ? track.sizeBytes : contentLength(head) + offset;
    // Without the catalogue's size, the length the answer announces must fit.
    if (track.sizeBytes < 1 && expected > offset) {
        checkSpace(expected - offset);
    }

    // Never created here: writing at `offset` into a file that vanished would leave a hole of zeros.
    const FileDescriptor file(::open(partial.c_str(), O_WRONLY | O_CLOEXEC));
    if (!file || ::lseek(file.get(), off_t(offset), SEEK_SET) < 0) {
        throwLastError("opening a partial download");
    }
    std::int64_t received = offset;
    TransferPace pace(clock_.steadyNow());
    // Ends with the stream's error (CancelledError once stopped), or normally.
    while (const auto chunk = stream.next()) {
        const auto size = std::int64_t(chunk->size());
        // Bytes past the catalogue's size can only fail the size check: stop before they fill the disk.
        if (track.sizeBytes >= 1 && size > track.sizeBytes - received) {
            removeIgnoringErrors(partial);
            throw DownloadFailure::integrity();
        }
        try {
            writeAll(file.get(), *chunk);
        } catch (const std::system_error& error) {
            if (error.code() != std::errc::no_space_on_device && error.code().value() != EDQUOT) {
                throw;
            }
            // Of a file of unknown size, the part kept would hold the disk full for nothing: how
            // much more was to come, and so whether it ever fits, is unknown.
            if (track.sizeBytes < 1) {
                removeIgnoringErrors(partial);
            }
            throw StorageError::insufficientSpace(std::max(expected - received, size),
                                                  storage_.volumeFreeSpace(storage_.root()));
        }
        received += size;
        const auto sample = pace.add(size, clock_.steadyNow());
        if (!sample) {
            continue;
        }
        if (sample->storeDue) {
            store_.setDownloadProgress(track.id, received, expected);
        }
        report(LiveProgress{received, expected, sample->bytesPerSecond});
    }
    if (::fsync(file.get()) != 0) {
        throwLastError("flushing a download");
    }
    store_.setDownloadProgress(track.id, received, expected);
    if (stop.stop_requested()) {
        throw CancelledError();
    }
    report(LiveProgress{received, expected, 0});
}

std::int64_t DownloadTransfer::verifiedSize(const Track& track, const fs::path& partial) {
    const std::int64_t size = sizeOf(partial).value_or(-1);
    const bool sizeMatches = track.sizeBytes < 1 || size == track.sizeBytes;
    // Compared as the catalogue writes it, as the player's own check does.
    if (!sizeMatches ||
        (track.sha256 && !track.sha256->empty() && sha256OnWorker(partial) != *track.sha256)) {
        removeIgnoringErrors(partial);
        throw DownloadFailure::integrity();
    }
    return size;
}

std::string DownloadTransfer::sha256OnWorker(const fs::path& file) {
    auto task = std::make_shared<std::packaged_task<std::string()>>(
        [file] { return StorageManager::sha256Hex(file); });
    auto digest = task->get_future();
    hasher_.post([task] { (*task)(); });
    return digest.get();
}

std::string DownloadTransfer::place(const Track& track, const fs::path& partial, std::int64_t size) {
    const std::lock_guard lock(placing_);
    const std::string relativePath = placement(track);
    // Recorded first: a run that ends before the row is done leaves the file where the next one
    // looks, and that one replaces it instead of filing a second copy beside it.
    store_.recordDownloadPath(track.id, relativePath);
    storage_.installDownload(partial, relativePath);
    store_.completeDownload(track.id, relativePath, track.assetID, track.sha256, size);
    return relativePath;
}

std::string DownloadTransfer::placement(const Track& track) const {
    // A file downloaded before (now lost, or of an older asset) is replaced where it was.
    if (const auto row = store_.download(track.id); row && row->relativePath && !row->relativePath->empty()) {
        return *row->relativePath;
    }
    const auto albumTracks = store_.albumTracks(track.albumID, false);
    const bool multiDisc =
        std::ranges::any_of(albumTracks, [](const Track& other) { return other.discNo > 1; });
    const std::string relativePath = StorageManager::relativePath(track, multiDisc);
    std::error_code error;
    const bool fileThere =
        fs::symlink_status(storage_.fileURL(relativePath), error).type() != fs::file_type::not_found;
    if (fileThere || store_.isRelativePathUsed(relativePath, track.id)) {
        return withIDSuffix(relativePath, track.id);
    }
    return relativePath;
}

void DownloadTransfer::addCover(const Track& track, const std::string& relativePath, std::stop_token stop) {
    if (!track.artworkID) {
        return;
    }
    // A stop leaves the album without a cover rather than wait out a slow image request.
    artwork_.imageURL(*track.artworkID, gridArtworkSize, stop);
    const auto image = artwork_.imageURL(*track.artworkID, coverArtworkSize, stop);
    if (!image || stop.stop_requested()) {
        return;
    }
    // Never replaces a cover already there; a failed copy only leaves the album without one.
    std::error_code ignored;
    fs::copy_file(*image, storage_.fileURL(relativePath).parent_path() / coverName, fs::copy_options::none,
                  ignored);
}

} // namespace lyrelle
