// Downloading originals from the loopback server double, each figure against its reference in the
// same run; the double runs in a child process, so that neither its copies of the files nor its work
// count in the figures:
// - one 256 MiB download through DownloadTransfer (a track without digest, so nothing is hashed),
//   from the request to the filed file, against a bare libcurl download of the same URL written to a
//   file, both flushed with fsync; best of 5 each, alternating; target at least 0.7x the throughput;
// - four 64 MiB downloads at once through DownloadManager and the real transfer, against four bare
//   libcurl downloads of the same URLs on four threads: the process's CPU time (user and system)
//   beyond the bare run's, per 100 MB (that is, in cores per 100 MB/s); least of 5 each, alternating;
//   target at most 5 % of a core.
#include "Base/FileDescriptor.hpp"
#include "BenchReport.hpp"
#include "Library/LibraryStore.hpp"
#include "Server/APIClient.hpp"
#include "Server/CurlHandle.hpp"
#include "ServerProcess.hpp"
#include "Storage/ArtworkStore.hpp"
#include "Storage/DownloadManager.hpp"
#include "Storage/DownloadTransfer.hpp"
#include "Storage/StorageManager.hpp"
#include "Support/CatalogueBuilder.hpp"
#include "Support/SignedInStore.hpp"
#include "Support/TempDir.hpp"

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

using namespace lyrelle;
namespace fs = std::filesystem;
using Files = std::vector<bench::ServerProcess::File>;

constexpr std::size_t mebibyte = 1024 * 1024;
constexpr int rounds = 5;
const std::string streamPrefix = "/api/v1/stream/";

struct Cost {
    double seconds = 0;
    double cpuSeconds = 0;
};

double processCPUSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

template <class Work> Cost measured(Work work) {
    const double cpu = processCPUSeconds();
    const auto start = std::chrono::steady_clock::now();
    work();
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
            processCPUSeconds() - cpu};
}

std::size_t writeToFile(char* data, std::size_t size, std::size_t count, void* file) {
    const std::size_t length = size * count;
    std::size_t done = 0;
    while (done < length) {
        const ssize_t written = ::write(*static_cast<int*>(file), data + done, length - done);
        if (written <= 0) {
            return 0;
        }
        done += std::size_t(written);
    }
    return length;
}

// What the transfer does at least: one GET into one file, flushed to disk.
void bareDownload(const std::string& url, const fs::path& path) {
    const FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    int fd = file.get();
    const CurlEasy easy = makeCurlEasy();
    curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, writeToFile);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &fd);
    curl_easy_setopt(easy.get(), CURLOPT_NOSIGNAL, 1L);
    long status = 0;
    if (!file || curl_easy_perform(easy.get()) != CURLE_OK ||
        curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status != 200 ||
        ::fsync(fd) != 0) {
        throw std::runtime_error("bare download failed");
    }
}

// An account set up for downloading the served files: one track per file (asset "bench", no digest),
// a signed-in client, a prepared library folder, the transfer.
struct DownloadingAccount {
    DownloadingAccount(const bench::ServerProcess& server, const Files& files)
        : client(server.baseURL(), test::signedInStore(server.baseURL()), connectivity) {
        storage.prepareRoot();
        store.transaction([&](SQLiteConnection& db) {
            test::CatalogueWriter writer(db);
            writer.add(test::ArtistRow{"ar", "Ann"});
            writer.add(test::AlbumRow{.id = "al", .title = "Blue", .artistID = "ar"});
            for (const auto& file : files) {
                writer.add(test::TrackRow{.id = file.id,
                                          .title = file.id,
                                          .artistID = "ar",
                                          .albumID = "al",
                                          .assetID = "bench",
                                          .sizeBytes = std::int64_t(file.size)});
            }
        });
    }

    test::TempDir folder;
    Connectivity connectivity;
    APIClient client;
    LibraryStore store{folder / "data" / "library.sqlite"};
    StorageManager storage{folder / "data", folder / "Music", "bench"};
    ArtworkStore artwork{client, storage.artworkDirectory()};
    DownloadTransfer transfer{store, client, storage, artwork};
};

void singleDownload(const bench::ServerProcess& server, const bench::ServerProcess::File& file) {
    DownloadingAccount account(server, {file});
    const std::vector<std::string> ids{file.id};
    double ours = 1e9;
    double bare = 1e9;
    for (int round = 0; round < rounds; ++round) {
        bare = std::min(
            bare, measured([&] { bareDownload(server.url(file.id), account.folder / "bare"); }).seconds);
        // A file filed before is replaced where it lies, as a re-download is.
        account.store.enqueueDownloads(ids);
        ours = std::min(
            ours, measured([&] { account.transfer.fetch(file.id, {}, [](const LiveProgress&) {}); }).seconds);
    }
    const double size = double(file.size) / double(mebibyte);
    bench::report("download of 256 MiB from loopback, fsync included", size / ours, "MiB/s", size / bare,
                  "ratio >=", 0.7);
}

void concurrentDownloads(const bench::ServerProcess& server, const Files& files) {
    DownloadingAccount account(server, files);
    std::vector<std::string> ids;
    double bytes = 0;
    for (const auto& file : files) {
        ids.push_back(file.id);
        bytes += double(file.size);
    }
    DownloadManager manager(account.store, account.connectivity, account.storage,
                            account.transfer.fetchFunction(), int(files.size()));
    auto events = manager.events();
    manager.start();
    double ours = 1e9;
    double bare = 1e9;
    for (int round = 0; round < rounds; ++round) {
        bare = std::min(bare, measured([&] {
                                  std::vector<std::jthread> threads;
                                  for (const auto& id : ids) {
                                      threads.emplace_back([&, id] {
                                          bareDownload(server.url(id), account.folder / ("bare-" + id));
                                      });
                                  }
                              }).cpuSeconds);
        manager.removeMany(ids);
        while (events.tryNext()) {
        }
        ours = std::min(ours, measured([&] {
                                  manager.enqueue(ids);
                                  while (const auto event = events.next(std::chrono::seconds(120))) {
                                      if (event->kind == DownloadEvent::Kind::idle) {
                                          return;
                                      }
                                  }
                                  throw std::runtime_error("the downloads did not end");
                              }).cpuSeconds);
    }
    // CPU seconds per 100 MB are cores per 100 MB/s; in per cent of a core.
    const auto perHundredMegabytes = [&](double cpuSeconds) { return cpuSeconds / (bytes / 1e8) * 100; };
    bench::report("4 concurrent 64 MiB downloads, CPU beyond bare libcurl per 100 MB/s",
                  perHundredMegabytes(ours - bare), "% of a core", 0, "<=", 5);
    bench::report("4 concurrent 64 MiB downloads, bare libcurl CPU per 100 MB/s, for comparison",
                  perHundredMegabytes(bare), "% of a core", 0, "report", 0);
}

} // namespace

int main() {
    const bench::ServerProcess::File big{"big", 256 * mebibyte};
    const Files four = {
        {"c1", 64 * mebibyte}, {"c2", 64 * mebibyte}, {"c3", 64 * mebibyte}, {"c4", 64 * mebibyte}};
    Files all = four;
    all.push_back(big);
    // Forked before any thread starts.
    const bench::ServerProcess server(streamPrefix, all);
    singleDownload(server, big);
    concurrentDownloads(server, four);
    return 0;
}
