#pragma once

#include "Admin/ServerHealth.hpp"
#include "Admin/ServerUpload.hpp"
#include "Admin/TrackPatch.hpp"
#include "Base/Sleeper.hpp"
#include "Server/APIClient.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace lyrelle {

// Pacing of AdminAPI::upload, injected so that tests neither wait nor depend on the clock.
struct UploadOptions {
    // How long a chunk's request may go without a byte sent or received; a slow link that keeps
    // moving takes as long as it needs.
    std::chrono::milliseconds chunkTimeout = std::chrono::seconds(300);
    // Paces the back-off after a lost connection and the polls of the server's analysis.
    const Sleeper* sleeper = &Sleeper::system();
};

// The client of the server's administration endpoints under "admin/". It adds paths, bodies and
// formats to the APIClient and keeps no state of its own: make one wherever one is needed.
//
// Every call blocks until its answer and fails as the APIClient does (APIError, JsonError, a
// TransportError that is not a connectivity failure, CancelledError when `stop` fires). An id goes
// into its path as exactly one segment, whatever it holds; an empty id throws
// std::invalid_argument before anything is sent.
//
// Threading: any number of calls may run at once, on any threads but the main one. The client's
// unauthenticated handler runs on the calling thread.
class AdminAPI {
public:
    // Bytes sent so far and the file's measured size, after each chunk the server accepted.
    using Progress = std::function<void(std::int64_t sent, std::int64_t size)>;

    // The smallest and largest chunk, whatever the server asks for.
    static constexpr std::int64_t minChunkBytes = 64 * 1024;
    static constexpr std::int64_t maxChunkBytes = 8 * 1024 * 1024;
    // How long a cover's upload may go without a byte sent or received.
    static constexpr std::chrono::seconds artworkTimeout{120};
    // Chunk failures in a row that end an upload.
    static constexpr int maxChunkFailures = 6;
    static constexpr std::chrono::milliseconds pollInterval{400};

    // `api` must outlive this value.
    explicit AdminAPI(APIClient& api) : api_(api) {}

    APIClient& api() const { return api_; }

    ServerHealth health(std::stop_token stop = {}) const;
    // At most 200 uploads, in the server's order.
    std::vector<ServerUpload> uploads(std::string_view filter, std::stop_token stop = {}) const;
    ServerUpload uploadStatus(std::string_view uploadID, std::stop_token stop = {}) const;

    // Puts the file at `file` on the server in chunks and waits for the server's analysis; returns
    // the upload in a finished status (an "error" or "duplicate" outcome is a result, not a
    // failure). A lost connection or a refused chunk is retried from what the server holds, up to
    // six failures in a row. The file is opened once and closed on every way out; the server's
    // record is never deleted. File-system failures throw std::system_error.
    ServerUpload upload(const std::filesystem::path& file, const Progress& progress,
                        std::stop_token stop = {}, const UploadOptions& options = {}) const;

    void replaceUpload(std::string_view uploadID, std::stop_token stop = {}) const;
    void deleteUpload(std::string_view uploadID, std::stop_token stop = {}) const;
    void clearUploads(std::stop_token stop = {}) const;
    void patchTracks(const std::vector<std::string>& trackIDs, const TrackPatch& patch,
                     std::stop_token stop = {}) const;
    // Sends only the values given; none at all sends "{}".
    void updateAlbum(std::string_view albumID, const std::optional<std::string>& title,
                     const std::optional<std::string>& artist, const std::optional<std::string>& genre,
                     std::optional<std::int64_t> year, std::stop_token stop = {}) const;
    // Sends the image file's bytes as they are, streamed from disk; the answer's body is not read.
    // A file that cannot be opened or read throws std::system_error; a path that is not a regular
    // file (a folder, a pipe, a device) throws NotRegularFileError, before anything waits or is sent.
    void setAlbumArtwork(std::string_view albumID, const std::filesystem::path& image,
                         std::stop_token stop = {}) const;
    void deleteTracks(const std::vector<std::string>& trackIDs, std::stop_token stop = {}) const;
    void deleteAlbum(std::string_view albumID, std::stop_token stop = {}) const;
    void generateLyrics(const std::vector<std::string>& trackIDs, const std::optional<std::string>& language,
                        std::stop_token stop = {}) const;

    // "<prefix>/<id as one segment><suffix>".
    static std::string pathOf(std::string_view prefix, std::string_view id, std::string_view suffix = {});

private:
    void acknowledge(std::string_view method, std::string_view path, const std::optional<Json>& body,
                     std::stop_token stop) const;

    APIClient& api_;
};

} // namespace lyrelle
