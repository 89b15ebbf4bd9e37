#include "Storage/ArtworkStore.hpp"

#include "Base/AtomicFile.hpp"
#include "Base/FileSafeId.hpp"
#include "Library/PathGuard.hpp"

#include <algorithm>
#include <memory>
#include <sys/stat.h>

namespace lyrelle {
namespace fs = std::filesystem;
namespace {

bool isFile(const fs::path& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The sizes that may stand in for `size`, in the order they are tried.
std::vector<int> substituteOrder(int size) {
    std::vector<int> order{size};
    for (const int larger : ArtworkStore::standardSizes) {
        if (larger > size) {
            order.push_back(larger);
        }
    }
    for (auto smaller = ArtworkStore::standardSizes.rbegin(); smaller != ArtworkStore::standardSizes.rend();
         ++smaller) {
        if (*smaller < size) {
            order.push_back(*smaller);
        }
    }
    return order;
}

} // namespace

ArtworkStore::ArtworkStore(APIClient& api, fs::path directory)
    : api_(api), directory_(std::move(directory)), workers_("lyrelle.artwork", fetchWorkers) {}

ArtworkStore::~ArtworkStore() {
    close();
}

void ArtworkStore::close() {
    stopping_.request_stop();
    {
        // Taken so that a waiter between its test and its wait cannot miss the news.
        std::lock_guard lock(mutex_);
    }
    fetched_.notify_all();
}

std::optional<fs::path> ArtworkStore::fileURL(std::string_view artworkID, int size) const {
    if (artworkID.empty()) {
        return std::nullopt;
    }
    // The id comes from the server: fileSafeId keeps it one name inside the folder.
    const std::string name = fileSafeId(artworkID) + "-" + std::to_string(size) + ".jpg";
    if (name.size() > PathGuard::maxComponentBytes) {
        return std::nullopt;
    }
    return directory_ / name;
}

std::optional<fs::path> ArtworkStore::cachedImageURL(std::string_view artworkID, int size) const {
    for (const int candidate : substituteOrder(size)) {
        if (auto file = fileURL(artworkID, candidate); file && isFile(*file)) {
            return file;
        }
    }
    return std::nullopt;
}

std::optional<fs::path> ArtworkStore::imageURL(std::string_view artworkID, int size, std::stop_token stop) {
    const auto file = fileURL(artworkID, size);
    if (!file) {
        return std::nullopt;
    }
    if (isFile(*file)) {
        return file;
    }
    const Fetch fetch = sharedFetch(artworkID, size, *file);
    // Stopped, the fetch goes on for whoever else waits for it, and its file is kept for next time.
    if (!awaitFetch(fetch, std::move(stop))) {
        return cachedImageURL(artworkID, size);
    }
    if (auto fetched = fetch.get()) {
        return fetched;
    }
    return cachedImageURL(artworkID, size);
}

void ArtworkStore::prefetch(const std::vector<std::string>& artworkIDs, int size, std::stop_token stop) {
    std::vector<std::pair<std::string, fs::path>> missing;
    for (const std::string& id : artworkIDs) {
        if (auto file = fileURL(id, size); file && !isFile(*file)) {
            missing.emplace_back(id, std::move(*file));
        }
    }
    for (std::size_t first = 0; first < missing.size(); first += prefetchBatchSize) {
        if (stop.stop_requested() || stopping_.stop_requested() || !api_.connectivity().isOnline()) {
            return;
        }
        const std::size_t end = std::min(first + prefetchBatchSize, missing.size());
        std::vector<Fetch> batch;
        for (std::size_t i = first; i < end; ++i) {
            const auto& [id, file] = missing[i];
            // A duplicate fetched by an earlier batch is on disk by now.
            if (!isFile(file)) {
                batch.push_back(sharedFetch(id, size, file));
            }
        }
        // A stop lets the batch finish; only closing the store cuts it short.
        for (const Fetch& fetch : batch) {
            awaitFetch(fetch, {});
        }
    }
}

bool ArtworkStore::awaitFetch(const Fetch& fetch, std::stop_token stop) {
    const auto ready = [&] { return fetch.wait_for(std::chrono::seconds(0)) == std::future_status::ready; };
    std::unique_lock lock(mutex_);
    fetched_.wait(lock, stop, [&] { return ready() || stopping_.stop_requested(); });
    return ready();
}

ArtworkStore::Fetch ArtworkStore::sharedFetch(std::string_view artworkID, int size, const fs::path& file) {
    auto key = std::make_pair(std::string(artworkID), size);
    std::lock_guard lock(mutex_);
    if (const auto running = inflight_.find(key); running != inflight_.end()) {
        return running->second;
    }
    auto result = std::make_shared<std::promise<std::optional<fs::path>>>();
    Fetch fetch = result->get_future().share();
    inflight_.emplace(key, fetch);
    workers_.post([this, key = std::move(key), file, result] {
        std::optional<fs::path> fetched = download(key.first, key.second, file);
        {
            // Gone before the waiters learn the result, so a failed fetch is tried afresh next time.
            std::lock_guard lock(mutex_);
            inflight_.erase(key);
        }
        result->set_value(std::move(fetched));
        {
            // Taken so that a waiter between its test and its wait cannot miss the news.
            std::lock_guard lock(mutex_);
        }
        fetched_.notify_all();
    });
    return fetch;
}

std::optional<fs::path> ArtworkStore::download(std::string_view artworkID, int size,
                                               const fs::path& file) const {
    if (stopping_.stop_requested() || !api_.connectivity().isOnline()) {
        return std::nullopt;
    }
    HttpResponse answer;
    try {
        // The client's answer rules: the server's reachability noted, a 401 handed to the
        // unauthenticated handler; anything but 2xx is thrown.
        answer = api_.exchange("GET", "art/" + APIClient::segment(artworkID), {{"s", std::to_string(size)}},
                               std::nullopt, {}, true, fetchTimeout, stopping_.get_token());
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (answer.body.size() <= largestRefusedBody) {
        return std::nullopt;
    }
    try {
        writeFileAtomically(file, answer.body);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return file;
}

} // namespace lyrelle
