// Uploading a 256 MiB file to the loopback server double through AdminAPI::upload (8 MiB chunks),
// against one bare libcurl PATCH of the same file, read from disk as it goes out, to the same double
// in the same run; the double runs in a child process, so that neither its reassembly nor its copies
// count in the figures:
// - throughput, best of 3 each, alternating; target at least 0.8x the bare PATCH's;
// - the growth of the uploading process's resident memory during an upload, sampled every 2 ms
//   (largest of the 3); target at most one chunk (8 MiB) + 16 MiB.
#include "Admin/AdminAPI.hpp"
#include "Base/FileDescriptor.hpp"
#include "BenchReport.hpp"
#include "ResidentMemory.hpp"
#include "Server/APIClient.hpp"
#include "Server/CurlHandle.hpp"
#include "ServerDouble/AdminRoutes.hpp"
#include "ServerDouble/AuthRoutes.hpp"
#include "ServerProcess.hpp"
#include "Support/SignedInStore.hpp"
#include "Support/TempDir.hpp"

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using namespace lyrelle;

constexpr std::int64_t mebibyte = 1024 * 1024;
constexpr std::int64_t fileBytes = 256 * mebibyte;
constexpr std::int64_t chunkBytes = 8 * mebibyte;
constexpr int rounds = 3;

template <class Work> double seconds(Work work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::size_t readFromFile(char* buffer, std::size_t size, std::size_t count, void* file) {
    const ssize_t got = ::read(*static_cast<int*>(file), buffer, size * count);
    return got < 0 ? CURL_READFUNC_ABORT : std::size_t(got);
}

// What an upload does at least: the file's bytes in one request.
void barePatch(const std::string& url, const std::filesystem::path& path) {
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    int fd = file.get();
    const CurlEasy easy = makeCurlEasy();
    CurlHeaderList headers;
    headers.append("Expect:");
    headers.append("Content-Type: application/octet-stream");
    curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy.get(), CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(easy.get(), CURLOPT_CUSTOMREQUEST, "PATCH");
    curl_easy_setopt(easy.get(), CURLOPT_INFILESIZE_LARGE, curl_off_t{fileBytes});
    curl_easy_setopt(easy.get(), CURLOPT_READFUNCTION, readFromFile);
    curl_easy_setopt(easy.get(), CURLOPT_READDATA, &fd);
    curl_easy_setopt(easy.get(), CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(easy.get(), CURLOPT_NOSIGNAL, 1L);
    long status = 0;
    if (!file || curl_easy_perform(easy.get()) != CURLE_OK ||
        curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status != 204) {
        throw std::runtime_error("bare PATCH failed");
    }
}

} // namespace

int main() {
    // Forked before any thread starts. The sink drops the double's journal, which would otherwise
    // keep every body it received.
    const bench::ServerProcess server([](test::ServerDouble& served) {
        auto auth = std::make_shared<test::AuthRoutes>(served);
        auth->addSession("tok-1", "csrf-1");
        auto admin = std::make_shared<test::AdminRoutes>(served, *auth);
        admin->setChunkBytes(chunkBytes);
        admin->setAnalysis({"ready"});
        served.on("PATCH", "/bench/sink", [&served](const test::RecordedRequest&) {
            served.clearRequests();
            return test::Answer::empty(204);
        });
        return std::shared_ptr<void>(
            std::make_shared<std::pair<decltype(auth), decltype(admin)>>(auth, admin));
    });

    const test::TempDir folder;
    const auto file = folder / "big.flac";
    {
        std::ofstream out(file, std::ios::binary);
        const std::string piece = bench::fixtureBytes(std::size_t(chunkBytes));
        for (std::int64_t written = 0; written < fileBytes; written += chunkBytes) {
            out << piece;
        }
    }

    Connectivity connectivity;
    APIClient client(server.baseURL(), test::signedInStore(server.baseURL()), connectivity);
    const AdminAPI api(client);
    double ours = 1e9;
    double bare = 1e9;
    std::int64_t growth = 0;
    for (int round = 0; round < rounds; ++round) {
        std::string id;
        ours = std::min(ours, seconds([&] {
                            growth =
                                std::max(growth, bench::residentGrowth([&] {
                                             const ServerUpload done = api.upload(file, {});
                                             if (done.status != "ready") {
                                                 throw std::runtime_error("the upload did not end ready");
                                             }
                                             id = done.id;
                                         }));
                        }));
        api.deleteUpload(id);
        bare = std::min(bare, seconds([&] { barePatch(server.baseURL() + "bench/sink", file); }));
    }
    const double size = double(fileBytes) / double(mebibyte);
    bench::report("upload of 256 MiB to loopback in 8 MiB chunks", size / ours, "MiB/s", size / bare,
                  "ratio >=", 0.8);
    bench::report("upload of 256 MiB, resident memory growth", double(growth) / double(mebibyte), "MiB", 0,
                  "<=", double(chunkBytes + 16 * mebibyte) / double(mebibyte));
    return 0;
}
