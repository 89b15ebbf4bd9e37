#pragma once

#include "Base/Sha256.hpp"
#include "Library/LibraryStore.hpp"
#include "Server/APIClient.hpp"
#include "ServerDouble/ArtRoute.hpp"
#include "ServerDouble/StreamRoute.hpp"
#include "Storage/ArtworkStore.hpp"
#include "Storage/DownloadTransfer.hpp"
#include "StorageFixture.hpp"
#include "Support/CatalogueBuilder.hpp"
#include "Support/SignedInStore.hpp"
#include "Support/TableRows.hpp"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace lyrelle::test {

// A clock whose steady time moves on by `step` at every reading, so that a transfer, which reads it
// once per chunk, sees each chunk `step` after the one before. Wall time stands still. Thread-safe.
class SteppingClock final : public Clock {
public:
    explicit SteppingClock(std::chrono::milliseconds step) : step_(step) {}

    Timestamp now() const override { return Timestamp{1714552200}; }
    SteadyTime steadyNow() const override {
        const std::lock_guard lock(mutex_);
        steady_ += step_;
        return steady_;
    }

private:
    const std::chrono::milliseconds step_;
    mutable std::mutex mutex_;
    mutable SteadyTime steady_{};
};

// What a transfer reported, in order; a test may wait for a figure. Thread-safe.
class ProgressLog {
public:
    DownloadManager::ProgressReport report() {
        return [this](const LiveProgress& progress) {
            {
                const std::lock_guard lock(mutex_);
                reports_.push_back(progress);
            }
            changed_.notify_all();
        };
    }

    std::vector<LiveProgress> reports() const {
        const std::lock_guard lock(mutex_);
        return reports_;
    }

    // Waits (20 s at most) until a report says `received`; whether one did.
    bool awaitReceived(std::int64_t received) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20),
                                 [&] { return !reports_.empty() && reports_.back().received == received; });
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<LiveProgress> reports_;
};

// Bytes that differ from one offset to the next and from one seed to another.
// The unit the transfer tests size their files in.
inline constexpr std::int64_t megabyte = 1'000'000;

inline std::string fileBytes(std::size_t size, unsigned seed = 1) {
    std::string bytes(size, '\0');
    for (std::size_t index = 0; index < size; ++index) {
        bytes[index] = char((index * 2654435761u + seed * 40503u) >> 13);
    }
    return bytes;
}

inline std::string sha256Of(const std::string& bytes) {
    const TempDir scratch;
    std::ofstream(scratch / "file", std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    return sha256(scratch / "file");
}

// A signed-in client over the server double, a prepared library folder, the album "al" (artwork
// "art-al") by Ann, tracks added with their files served on "stream/<id>", and the transfer under
// test, whose clock moves one second at every reading: every chunk of a body is a sample, and every
// third sample writes the byte counts to the store.
class DownloadTransferFixture : public StorageFixture {
protected:
    DownloadTransferFixture() {
        storage.prepareRoot();
        store.transaction([](SQLiteConnection& db) {
            CatalogueWriter writer(db);
            writer.add(ArtistRow{"ar", "Ann"});
            writer.add(
                AlbumRow{.id = "al", .title = "Blue", .year = 2001, .artworkID = "art-al", .artistID = "ar"});
        });
    }

    // Adds the track `row` (by "ar" on "al" unless the row says otherwise) with a queued download
    // row, and serves `bytes` for it with the ETag of its asset.
    StreamRoute& add(TrackRow row, const std::string& bytes) {
        row.artistID = row.artistID.empty() ? "ar" : row.artistID;
        row.albumID = row.albumID.empty() ? "al" : row.albumID;
        store.transaction([&](SQLiteConnection& db) { CatalogueWriter(db).add(row); });
        store.enqueueDownloads(std::vector<std::string>{row.id});
        return routes
            .try_emplace(row.id, server, "/api/v1/stream/", APIClient::segment(row.id), bytes,
                         "\"" + row.assetID.value_or("") + "\"")
            .first->second;
    }

    std::vector<RecordedRequest> streamRequests(const std::string& trackID) const {
        return server.requestsTo("/api/v1/stream/" + APIClient::segment(trackID));
    }

    // "Range|If-Range" of each request for the track, "-" for an absent header.
    std::vector<std::string> resumeHeaders(const std::string& trackID) const {
        std::vector<std::string> headers;
        for (const auto& request : streamRequests(trackID)) {
            headers.push_back(request.header("Range").value_or("-") + "|" +
                              request.header("If-Range").value_or("-"));
        }
        return headers;
    }

    void fetch(const std::string& trackID) { transfer.fetch(trackID, {}, progress.report()); }

    std::filesystem::path partialOf(const std::string& trackID, const std::string& assetID) const {
        return *storage.partialFileURL(trackID, assetID);
    }

    // "state|rel_path|bytes_received|bytes_total" of the track's row.
    std::string row(const std::string& trackID) {
        const auto rows =
            tableRows(store, "SELECT state || '|' || coalesce(rel_path, '') || '|' || bytes_received || "
                             "'|' || bytes_total FROM downloads WHERE track_id = '" +
                                 trackID + "'");
        return rows.empty() ? "" : rows.front();
    }

    ServerDouble server;
    // Before the double goes, so that held bodies are let go first.
    std::map<std::string, StreamRoute> routes;
    ArtRoute art{server};
    Connectivity connectivity;
    APIClient client{server.baseURL(), signedInStore(server.baseURL()), connectivity};
    LibraryStore store{data / "library.sqlite", clock};
    ArtworkStore artwork{client, storage.artworkDirectory()};
    SteppingClock transferClock{std::chrono::seconds(1)};
    ProgressLog progress;
    // Last, so that it goes first: it uses everything above.
    DownloadTransfer transfer{store, client, storage, artwork, transferClock};
};

} // namespace lyrelle::test
