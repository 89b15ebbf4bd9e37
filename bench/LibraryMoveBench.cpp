// StorageManager.moveLibrary of a 1 GiB library (64 files of 16 MiB in 8 album folders, each with a
// cover), back and forth between two folders of one file system, against a plain
// std::filesystem::copy_file loop over the same files (creating the album folders) in the same run;
// the two sides alternate and the fastest of 5 rounds of each counts.
//
// It runs twice: in a folder of the tmpfs /dev/shm, where the copies stay in memory and the figure
// is the move's own work, and in the temporary folder of the disk, where the move flushes its copies
// to the disk (syncfs) before it deletes the originals. A second reference does the same work as the
// move: the loop, syncfs, then deleting 1 GiB of files (the loop's copies); the target, at most 1.25x
// the time, is against it, since a move must make its copies durable and delete the originals.
#include "Base/FileDescriptor.hpp"
#include "BenchReport.hpp"
#include "Storage/StorageManager.hpp"
#include "Support/TempDir.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <numeric>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace lyrelle;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::int64_t mebibyte = 1024 * 1024;
constexpr int albums = 8;
constexpr int tracksPerAlbum = 8;
constexpr std::int64_t trackBytes = 16 * mebibyte;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// 16 MiB whose bytes differ from one track to the next; the copies do not look at them.
void writeTrack(const fs::path& path, std::uint64_t seed) {
    std::vector<std::uint64_t> piece(mebibyte / 8);
    std::iota(piece.begin(), piece.end(), seed << 32);
    std::ofstream stream(path, std::ios::binary);
    for (std::int64_t written = 0; written < trackBytes; written += mebibyte) {
        stream.write(reinterpret_cast<const char*>(piece.data()), std::streamsize(mebibyte));
    }
    if (!stream) {
        throw std::runtime_error("cannot write a track");
    }
}

std::vector<StorageManager::LibraryFile> writeLibrary(const fs::path& root) {
    std::vector<StorageManager::LibraryFile> files;
    for (int album = 0; album < albums; ++album) {
        const std::string folder = "Artist " + std::to_string(album) + "/Album " + std::to_string(album);
        fs::create_directories(root / folder);
        std::ofstream(root / folder / "cover.jpg") << std::string(50'000, 'c');
        for (int track = 0; track < tracksPerAlbum; ++track) {
            const std::string path = folder + "/" + std::to_string(track + 1) + " Title.flac";
            writeTrack(root / path, std::uint64_t(album * tracksPerAlbum + track));
            files.push_back({path, trackBytes});
        }
    }
    return files;
}

void copyLoop(const fs::path& from, const fs::path& to,
              const std::vector<StorageManager::LibraryFile>& files) {
    for (const auto& file : files) {
        fs::create_directories((to / file.relativePath).parent_path());
        fs::copy_file(from / file.relativePath, to / file.relativePath);
    }
}

void syncVolume(const fs::path& folder) {
    const FileDescriptor descriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ::syncfs(descriptor.get());
}

void measure(const fs::path& base, const std::string& place) {
    const fs::path first = base / "first";
    const fs::path second = base / "second";
    const fs::path copies = base / "copies";
    StorageManager storage(base / "data", first, "bench");
    storage.prepareRoot();
    const auto files = writeLibrary(first);
    std::int64_t reported = 0;
    const auto progress = [&](std::int64_t copied, std::int64_t) { reported = copied; };

    double ours = 1e300;
    double reference = 1e300;
    double wholeReference = 1e300;
    for (int round = 0; round < 5; ++round) {
        const fs::path from = storage.root();
        const fs::path to = from == first ? second : first;
        syncVolume(base); // each side starts without the other's dirty pages
        auto start = Clock::now();
        storage.moveLibrary(to, files, progress);
        ours = std::min(ours, secondsSince(start));
        if (storage.root() != to || reported != albums * tracksPerAlbum * trackBytes || fs::exists(from)) {
            throw std::runtime_error("the move did not complete");
        }

        syncVolume(base);
        start = Clock::now();
        copyLoop(to, copies, files);
        reference = std::min(reference, secondsSince(start));
        syncVolume(copies);
        fs::remove_all(copies);
        wholeReference = std::min(wholeReference, secondsSince(start));
    }
    bench::report("moveLibrary of 1 GiB (" + place + ") vs copy_file loop", ours * 1000, "ms",
                  reference * 1000, "report", 0);
    bench::report("moveLibrary of 1 GiB (" + place + ") vs copy_file loop, syncfs and removal", ours * 1000,
                  "ms", wholeReference * 1000, "ratio <=", 1.25);
}

} // namespace

int main() {
    const test::TempDir onDisk;
    if (fs::is_directory("/dev/shm")) {
        // TempDir makes its folder under LYRELLE_TEST_TMP.
        ::setenv("LYRELLE_TEST_TMP", "/dev/shm", 1);
        const test::TempDir inMemory;
        measure(inMemory.path(), "tmpfs");
    }
    measure(onDisk.path(), "disk");
}
