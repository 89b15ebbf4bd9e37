// Streaming from the server, each figure against its reference in the same run:
// - reading a complete 64 MiB cache file through ProgressiveHTTPSource in 64 KiB reads, against
//   LocalFileSource on the same file (target: at most 1.3x the time);
// - the source filling a 100 MiB cache file from the loopback server double, against a bare libcurl
//   download of the same file with pwrite (target: at most 1.3x the time);
// - sha256 of a 512 MiB file in the page cache, against EVP_Digest over the same bytes in memory
//   (target: at least 0.9x the throughput);
// - HTTPByteStream's peak memory growth while a consumer takes 64 MiB at 20 MB/s (target: at most the
//   8 MiB queue + 8 MiB).
// The server double runs in a child process, so that its copy of the file counts neither in the
// client's memory nor on its CPU.
#include "Audio/LocalFileSource.hpp"
#include "Audio/ProgressiveHTTPSource.hpp"
#include "Base/Sha256.hpp"
#include "BenchReport.hpp"
#include "ResidentMemory.hpp"
#include "Server/CurlHandle.hpp"
#include "Server/HTTPByteStream.hpp"
#include "ServerProcess.hpp"
#include "Support/TempDir.hpp"

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <openssl/evp.h>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace lyrelle;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::int64_t mebibyte = 1024 * 1024;
constexpr int rounds = 3;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// Reads front to back, asking at the running offset, until a read returns zero. The buffer is
// allocated before the clock starts, so only the reads are timed. With full reads, a 64 MiB source
// takes 1,024 calls of 64 KiB and one more that returns zero.
double readThrough(ByteSource& source) {
    std::vector<std::uint8_t> buffer(64 * 1024);
    const auto start = Clock::now();
    std::int64_t offset = 0;
    while (const auto got = source.read(offset, buffer.data(), std::int64_t(buffer.size()))) {
        offset += got;
    }
    // A source that stops early would look fast, so a pass counts only if it reached the declared
    // length.
    if (offset != source.length()) {
        throw std::runtime_error("short read");
    }
    return secondsSince(start);
}

// Prepares a cache that is already full, then sends both sources through the same readThrough loop
// over the same file, so the ratio shows what the progressive source adds to plain file reads.
void cachedReads(const test::TempDir& folder) {
    const std::int64_t size = 64 * mebibyte;
    const ProgressiveHTTPSource::Files files{folder / "c.audio", folder / "c.ranges", folder / "c.done"};
    writeFile(files.cache, bench::fixtureBytes(std::size_t(size)));
    // For 64 MiB this writes [[0,67108864]], a single span covering the whole file. It has to be
    // in place before the source is made, along with the cache file.
    writeFile(files.ranges, "[[0," + std::to_string(size) + "]]");
    ProgressiveHTTPSource::Settings settings;
    settings.length = size;
    settings.files = files;
    // With the whole file in the cache the reads need nothing from a server, so an empty request
    // is enough.
    settings.makeRequest = [] { return HttpRequest{}; };
    const auto progressive = ProgressiveHTTPSource::make(settings);
    LocalFileSource local(files.cache);
    double best = 1e9;
    double reference = 1e9;
    // Five rounds, the two sources taking turns. The smallest time counts for each, so a passing
    // slowdown of the machine does not decide the ratio.
    for (int round = 0; round < rounds + 2; ++round) {
        best = std::min(best, readThrough(*progressive));
        reference = std::min(reference, readThrough(local));
    }
    progressive->cancel();
    bench::report("progressive source, 64 MiB cached in 64 KiB reads", best * 1000, "ms", reference * 1000,
                  "ratio <=", 1.3);
}

// libcurl's write callback. The bindings are references into the caller's pair, so the advance of
// offset is what bareDownload later reads as target.second. A failed or partial pwrite returns a
// number other than size * count, which makes libcurl abort the transfer.
std::size_t writeToFile(char* data, std::size_t size, std::size_t count, void* user) {
    auto& [fd, offset] = *static_cast<std::pair<int, std::int64_t>*>(user);
    const ssize_t written = ::pwrite(fd, data, size * count, off_t(offset));
    offset += written;
    return std::size_t(written);
}

// The reference for sourceFill: one request, written straight to its place in the file by
// writeToFile, with no cache bookkeeping.
double bareDownload(const std::string& url, const std::filesystem::path& path, std::int64_t size) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    std::pair<int, std::int64_t> target{fd, 0};
    const CurlEasy easy = makeCurlEasy();
    CurlHeaderList headers;
    // HTTP ranges include their last byte, so 104857600 bytes are asked for as 0-104857599.
    headers.append("Range: bytes=0-" + std::to_string(size - 1));
    curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
    // libcurl keeps only the pointers to the header list and to target, so both must live until
    // curl_easy_perform returns.
    curl_easy_setopt(easy.get(), CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, writeToFile);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &target);
    curl_easy_setopt(easy.get(), CURLOPT_NOSIGNAL, 1L);
    const auto start = Clock::now();
    // The order matters: size the file, download, compare the byte count, then flush to disk, all
    // of it inside the timed span. A failed open also ends here, since ftruncate rejects the
    // descriptor -1.
    if (::ftruncate(fd, off_t(size)) != 0 || curl_easy_perform(easy.get()) != CURLE_OK ||
        target.second != size || ::fsync(fd) != 0) {
        throw std::runtime_error("bare download failed");
    }
    const double seconds = secondsSince(start);
    ::close(fd);
    return seconds;
}

// Times the span from making the source to isComplete() turning true. Nothing reads from the
// source here, so the fill has to progress without a consumer.
double sourceFill(const std::string& url, const test::TempDir& folder, std::int64_t size) {
    const ProgressiveHTTPSource::Files files{folder / "s.audio", folder / "s.ranges", folder / "s.done"};
    std::filesystem::remove(files.cache);
    std::filesystem::remove(files.done);
    ProgressiveHTTPSource::Settings settings;
    settings.length = size;
    settings.files = files;
    // The URL is captured by value, so the callback does not depend on this function's parameter
    // when the source calls it.
    settings.makeRequest = [url] {
        HttpRequest request;
        request.url = url;
        return request;
    };
    const auto start = Clock::now();
    const auto source = ProgressiveHTTPSource::make(settings);
    while (!source->isComplete()) {
        // Completion is polled, so the measured time can run over by about one pause of 1 ms,
        // little beside a 100 MiB transfer.
        std::this_thread::sleep_for(1ms);
    }
    const double seconds = secondsSince(start);
    source->cancel();
    return seconds;
}

// Each round downloads the same file both ways, one right after the other. The size must be that
// of the file the server holds, because bareDownload rejects any other byte count.
void fill(const bench::ServerProcess& server, const test::TempDir& folder, std::int64_t size) {
    double best = 1e9;
    double reference = 1e9;
    for (int round = 0; round < rounds; ++round) {
        reference = std::min(reference, bareDownload(server.url("f"), folder / "bare", size));
        best = std::min(best, sourceFill(server.url("f"), folder, size));
    }
    bench::report("progressive source, 100 MiB filled from loopback", best * 1000, "ms", reference * 1000,
                  "ratio <=", 1.3);
}

// The same bytes are hashed from the file and from memory, so the ratio isolates the cost of
// reading the file through the page cache.
void hashing(const test::TempDir& folder) {
    const std::string bytes = bench::fixtureBytes(std::size_t(512 * mebibyte));
    const auto path = folder / "hash";
    writeFile(path, bytes);
    sha256(path); // into the page cache
    double fileSeconds = 1e9;
    double memorySeconds = 1e9;
    for (int round = 0; round < rounds; ++round) {
        auto start = Clock::now();
        sha256(path);
        fileSeconds = std::min(fileSeconds, secondsSince(start));
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        start = Clock::now();
        EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
        memorySeconds = std::min(memorySeconds, secondsSince(start));
    }
    // The shortest time gives the highest throughput: 0.25 s would be 2048 MiB/s. Higher is better
    // here, hence the lower limit on the ratio instead of an upper one.
    bench::report("sha256 of a 512 MiB file in the page cache", 512 / fileSeconds, "MiB/s",
                  512 / memorySeconds, "ratio >=", 0.9);
}

void throttledMemory(const bench::ServerProcess& server, std::int64_t size) {
    const std::int64_t peakGrowth = bench::residentGrowth(
        [&] {
            // The stream is created inside the measured work, so its own buffers count in the
            // growth.
            HTTPByteStream stream;
            HttpRequest request;
            request.url = server.url("f");
            if (stream.start(request).status != 200) {
                throw std::runtime_error("unexpected status");
            }
            constexpr double bytesPerSecond = 20e6;
            std::int64_t received = 0;
            const auto start = Clock::now();
            // Each pause ends at a time computed from the start and the total received, not from
            // the previous chunk, so delays do not add up. After 20,000,000 bytes the loop is held
            // until 1 s, and the whole 64 MiB takes about 3.4 s.
            while (const auto chunk = stream.next()) {
                received += std::int64_t(chunk->size());
                std::this_thread::sleep_until(
                    start + std::chrono::duration_cast<Clock::duration>(
                                std::chrono::duration<double>(double(received) / bytesPerSecond)));
            }
            if (received != size) {
                throw std::runtime_error("short body");
            }
        },
        5ms);
    const double growth = double(peakGrowth) / double(mebibyte);
    // The limit is passed as the reference value, so the allowed ratio is 1.0: with a queue of 8
    // MiB the bound is 16 MiB, and a growth of 12 MiB would give 0.75.
    const double bound = double(HTTPByteStream::defaultQueueBytes) / double(mebibyte) + 8;
    bench::report("streamed response at 20 MB/s, peak memory growth", growth, "MiB", bound, "ratio <=", 1.0);
}

} // namespace

// The file sizes given to the two servers must match those passed to fill and throttledMemory,
// which treat a different byte count as a failure.
int main() {
    // Forked before any thread starts.
    const bench::ServerProcess fillServer("/stream/", {{"f", std::size_t(100 * mebibyte)}});
    const bench::ServerProcess memoryServer("/stream/", {{"f", std::size_t(64 * mebibyte)}});
    const test::TempDir folder;
    cachedReads(folder);
    fill(fillServer, folder, 100 * mebibyte);
    hashing(folder);
    throttledMemory(memoryServer, 64 * mebibyte);
    return 0;
}
