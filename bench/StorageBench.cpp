// The storage manager's file-system work, each figure against a bare loop over the same files in the
// same run, the two sides alternating and the fastest round of each counting:
// - sha256Hex of a 512 MiB file in the page cache, against read(2) into a 16 MiB buffer and
//   EVP_DigestUpdate (target: at least 0.85x the throughput), and the resident set's peak growth
//   during its first run (target: below 4 MiB);
// - folderSize of a tree of 20,000 files, against nftw with FTW_PHYS summing the sizes of its lstat
//   answers (target: at most 1.3x the time);
// - pruneStreamCache over 10,000 entries with a limit above their total (every entry listed, read,
//   sorted, none deleted), against readdir and fstatat summing the sizes (target: at most 1.3x the
//   time).
#include "BenchReport.hpp"
#include "Storage/StorageManager.hpp"
#include "Support/TempDir.hpp"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <ftw.h>
#include <memory>
#include <openssl/evp.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace lyrelle;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::int64_t mebibyte = 1024 * 1024;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs `ours` and `reference` alternately; the fastest seconds of each.
template <class Ours, class Reference>
std::pair<double, double> fastestAlternating(int rounds, Ours ours, Reference reference) {
    double bestOurs = 1e300;
    double bestReference = 1e300;
    for (int round = 0; round < rounds; ++round) {
        auto start = Clock::now();
        ours();
        bestOurs = std::min(bestOurs, secondsSince(start));
        start = Clock::now();
        reference();
        bestReference = std::min(bestReference, secondsSince(start));
    }
    return {bestOurs, bestReference};
}

double peakResidentMiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024; // kilobytes on Linux
}

// 512 MiB of varied bytes, written 1 MiB at a time so the writer's memory stays small.
void writeBigFile(const fs::path& path) {
    std::vector<std::uint64_t> piece(mebibyte / 8);
    std::uint64_t state = 88172645463325252ull;
    std::ofstream stream(path, std::ios::binary);
    for (int written = 0; written < 512; ++written) {
        for (std::uint64_t& word : piece) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            word = state;
        }
        stream.write(reinterpret_cast<const char*>(piece.data()), std::streamsize(mebibyte));
    }
    if (!stream) {
        throw std::runtime_error("cannot write the 512 MiB file");
    }
}

std::string bareSha256(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::vector<unsigned char> buffer(16 * mebibyte);
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr);
    for (ssize_t got; (got = ::read(fd, buffer.data(), buffer.size())) > 0;) {
        EVP_DigestUpdate(context.get(), buffer.data(), std::size_t(got));
    }
    ::close(fd);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest, &length);
    return std::string(reinterpret_cast<const char*>(digest), length);
}

void hashing(const fs::path& folder) {
    const fs::path file = folder / "big.flac";
    writeBigFile(file); // which leaves it in the page cache

    // Measured before the reference ever ran, so that its buffer cannot hide a growth of ours.
    const double before = peakResidentMiB();
    StorageManager::sha256Hex(file);
    const double growth = peakResidentMiB() - before;
    const double referenceBefore = peakResidentMiB();
    bareSha256(file);
    const double referenceGrowth = peakResidentMiB() - referenceBefore;

    const auto [ours, reference] = fastestAlternating(
        5, [&] { StorageManager::sha256Hex(file); }, [&] { bareSha256(file); });
    bench::report("sha256Hex of a 512 MiB file in the page cache", 512 / ours, "MiB/s", 512 / reference,
                  "ratio >=", 0.85);
    bench::report("sha256Hex peak resident growth", growth, "MiB", referenceGrowth, "<=", 4);
    fs::remove(file);
}

std::int64_t nftwTotal = 0;

int addRegularFile(const char*, const struct stat* info, int type, FTW*) {
    if (type == FTW_F && S_ISREG(info->st_mode)) {
        nftwTotal += info->st_size;
    }
    return 0;
}

std::int64_t bareFolderSize(const fs::path& folder) {
    nftwTotal = 0;
    ::nftw(folder.c_str(), addRegularFile, 64, FTW_PHYS);
    return nftwTotal;
}

// 100 artist folders of 4 albums of 50 files, like a library; 20,000 files.
void folderSizing(const fs::path& folder) {
    const fs::path tree = folder / "tree";
    for (int artist = 0; artist < 100; ++artist) {
        for (int album = 0; album < 4; ++album) {
            const fs::path albumFolder =
                tree / ("Artist " + std::to_string(artist)) / ("Album " + std::to_string(album));
            fs::create_directories(albumFolder);
            for (int track = 0; track < 50; ++track) {
                std::ofstream(albumFolder / (std::to_string(track) + " Title.flac"))
                    << std::string(track, 'x');
            }
        }
    }
    if (StorageManager::folderSize(tree) != bareFolderSize(tree)) {
        throw std::runtime_error("folderSize disagrees with nftw");
    }
    const auto [ours, reference] = fastestAlternating(
        7, [&] { StorageManager::folderSize(tree); }, [&] { bareFolderSize(tree); });
    bench::report("folderSize of 20,000 files", ours * 1000, "ms", reference * 1000, "ratio <=", 1.3);
}

std::int64_t bareListing(const fs::path& folder) {
    DIR* stream = ::opendir(folder.c_str());
    std::int64_t total = 0;
    while (const dirent* entry = ::readdir(stream)) {
        struct stat info;
        if (entry->d_name[0] != '.' &&
            ::fstatat(::dirfd(stream), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
            total += info.st_size;
        }
    }
    ::closedir(stream);
    return total;
}

void pruning(const fs::path& folder) {
    const StorageManager storage(folder / "data", folder / "library", "bench");
    const fs::path cache = storage.streamCacheDirectory();
    for (int entry = 0; entry < 10000; ++entry) {
        const std::string id = std::to_string(entry);
        std::ofstream(cache / ("t" + id + ".a" + id + ".audio")) << std::string(entry % 64, 'a');
    }
    const std::int64_t total = bareListing(cache);
    const auto [ours, reference] = fastestAlternating(
        7, [&] { storage.pruneStreamCache(total, {}); }, [&] { bareListing(cache); });
    if (bareListing(cache) != total) {
        throw std::runtime_error("pruning above the total deleted files");
    }
    bench::report("pruneStreamCache over 10,000 entries", ours * 1000, "ms", reference * 1000, "ratio <=", 1.3);
}

} // namespace

int main() {
    const test::TempDir folder;
    hashing(folder.path());
    folderSizing(folder.path());
    pruning(folder.path());
}
