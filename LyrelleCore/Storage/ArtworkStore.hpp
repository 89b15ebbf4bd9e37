#pragma once

// Threading contract
// - One ArtworkStore per account session, shared by the download workers, the synchronisation and the
//   views. Every member may be called from any thread at the same time.
// - One mutex guards the fetches in flight; it is held only to look one up, record it or drop it,
//   never across a request or a file-system call.
// - imageURL and prefetch block the calling thread while a fetch runs (at most the request's 20 s idle
//   timeout, or until their stop token is stopped or the store is closed); call them from worker
//   threads. Fetches run on the store's own pool of `fetchWorkers` threads, which also bounds how many
//   requests are out at once.
// - `close` cancels the running requests and ends every wait at once; later calls fetch nothing.
// - Destroying the store closes it and waits for its threads; no call may still be running then.

#include "Base/WorkerPool.hpp"
#include "Server/APIClient.hpp"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lyrelle {

// Album artwork on disk: one file per artwork id and pixel size in the account's artwork folder,
// holding the server's answer exactly as received, fetched from "art/<id>?s=<size>" when missing.
// No operation throws: an image that cannot be had is none.
class ArtworkStore {
public:
    // The sizes the views use, smallest first; only these stand in for one another.
    static constexpr std::array<int, 3> standardSizes{96, 320, 640};
    static constexpr std::size_t fetchWorkers = 6;
    static constexpr std::size_t prefetchBatchSize = 6;
    static constexpr std::chrono::seconds fetchTimeout{20};
    // A 2xx answer of at most this many bytes is no image (an error page, a placeholder).
    static constexpr std::size_t largestRefusedBody = 100;

    // `api` must outlive the store. Touches no file.
    ArtworkStore(APIClient& api, std::filesystem::path directory);
    ~ArtworkStore();
    ArtworkStore(const ArtworkStore&) = delete;
    ArtworkStore& operator=(const ArtworkStore&) = delete;

    // directory/<id>-<size>.jpg, the id through fileSafeId; none when the id is empty or too long to
    // name a file. No file-system access.
    std::optional<std::filesystem::path> fileURL(std::string_view artworkID, int size) const;

    // The first file on disk among: the asked size, the larger standard sizes smallest first, the
    // smaller standard sizes largest first. Never fetches.
    std::optional<std::filesystem::path> cachedImageURL(std::string_view artworkID, int size) const;

    // The file of this size, fetched when missing; a caller asking for an image already being
    // fetched waits for that fetch instead of sending a second request. Without the image, the
    // nearest cached size (cachedImageURL). `stop` ends the wait at once with the cached size; the
    // fetch itself goes on.
    std::optional<std::filesystem::path> imageURL(std::string_view artworkID, int size,
                                                  std::stop_token stop = {});

    // Fetches the images missing at `size` (ids in order, duplicates kept) in batches of
    // prefetchBatchSize, each batch finishing before the next starts. Stops between batches when the
    // server is not online or `stop` is requested, and at once when the store is closed.
    void prefetch(const std::vector<std::string>& artworkIDs, int size, std::stop_token stop = {});

    // For the session's end: cancels the requests out, answers every waiting caller from the disk at
    // once, and fetches nothing afterwards, so that nothing waits on a server that does not answer.
    void close();

private:
    using Fetch = std::shared_future<std::optional<std::filesystem::path>>;

    // The fetch in flight for the image, or a new one.
    Fetch sharedFetch(std::string_view artworkID, int size, const std::filesystem::path& file);
    // Waits until the fetch has its result, `stop` is requested or the store is closed; whether it has
    // its result.
    bool awaitFetch(const Fetch& fetch, std::stop_token stop);
    // Asks the server for the image and writes it to `file`; runs on the pool.
    std::optional<std::filesystem::path> download(std::string_view artworkID, int size,
                                                  const std::filesystem::path& file) const;

    APIClient& api_;
    const std::filesystem::path directory_;
    // Stopped by `close`: running requests end at once.
    std::stop_source stopping_;

    std::mutex mutex_;
    std::map<std::pair<std::string, int>, Fetch> inflight_; // guarded by mutex_
    // Announced under mutex_ whenever a fetch has its result, and when the store closes.
    std::condition_variable_any fetched_;

    // Last, so that its threads are joined before anything they use goes.
    WorkerPool workers_;
};

} // namespace lyrelle
