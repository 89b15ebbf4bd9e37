// LibrarySession.isAvailableOffline over a list of 5,000 tracks, as a list view filters them on the UI
// thread: a third downloaded, a third with a complete copy in the stream cache, a third with nothing
// on this computer. Reference: as many bare `stat` calls on paths built beforehand, in the same run.

#include "BenchReport.hpp"
#include "Server/APIClient.hpp"
#include "Server/Connectivity.hpp"
#include "Session/LibrarySession.hpp"
#include "Storage/StorageManager.hpp"
#include "Support/SignedInStore.hpp"
#include "Support/TempDir.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace lyrelle {
namespace {

namespace fs = std::filesystem;

// 5,000 is not a multiple of 3, so the cases chosen by i % 3 get 1,667, 1,667 and 1,666 tracks.
constexpr int trackCount = 5000;
constexpr int calls = 20;
constexpr int rounds = 7;

// Creates the parent folders first, since an ofstream does not make them and would fail without an
// exception. The file holds a single byte, whatever sizeBytes the track states.
void touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

int run() {
    const test::TempDir folder;
    const std::string baseURL = "http://127.0.0.1:9/";
    Connectivity connectivity;
    APIClient api(baseURL, test::signedInStore(baseURL), connectivity);
    const auto session = LibrarySession::open(
        api, api.account().value(), {.dataDirectory = folder / "data", .musicFolder = folder / "Music"});

    std::vector<Track> tracks;
    // One path per track, in track order, built here so that the reference loop times the bare
    // calls and no string building.
    std::vector<std::string> paths; // the file each track's first check looks at
    const fs::path root = session->storage().root();
    const fs::path cache = session->storage().streamCacheDirectory();
    for (int i = 0; i < trackCount; ++i) {
        Track track{.id = "track-" + std::to_string(i),
                    .codec = "flac",
                    .assetID = "asset-" + std::to_string(i),
                    .sizeBytes = 30'000'000};
        switch (i % 3) {
        case 0:
            track.downloadState = DownloadState::done;
            // Twelve consecutive indices share an artist folder and four of them are downloaded:
            // 0, 3, 6 and 9 go to "Artist 0", 12 to "Artist 1".
            track.localRelativePath = "Artist " + std::to_string(i / 12) + "/Album/" + track.id + ".flac";
            touch(root / *track.localRelativePath);
            paths.push_back((root / *track.localRelativePath).string());
            break;
        case 1:
            // A complete cached copy is two files, the audio and its ".done" marker; the reference
            // looks only at the marker.
            touch(cache / (track.id + "." + *track.assetID + ".audio"));
            touch(cache / (track.id + "." + *track.assetID + ".done"));
            paths.push_back((cache / (track.id + "." + *track.assetID + ".done")).string());
            break;
        default:
            // This marker is never created, so the reference pays for a failed lookup here.
            paths.push_back((cache / (track.id + "." + *track.assetID + ".done")).string());
        }
        tracks.push_back(std::move(track));
    }

    int available = 0;
    const auto filter = [&] {
        // The lambda runs many times; without the reset the count would add up over the calls and
        // fail the check below.
        available = 0;
        for (const Track& track : tracks) {
            available += session->isAvailableOffline(track);
        }
    };
    int present = 0;
    const auto bare = [&] {
        present = 0;
        for (const std::string& path : paths) {
            // The struct keyword is needed because the function of the same name hides the type.
            struct stat status {};
            present += ::stat(path.c_str(), &status) == 0;
        }
    };
    double filterUs = 1e300;
    double bareUs = 1e300;
    // The two sides take turns within each round, so a slow spell of the machine does not weigh on
    // one alone.
    for (int round = 0; round < rounds; ++round) {
        filterUs = std::min(filterUs, bench::fastestMicrosecondsPerCall(calls, 1, filter));
        bareUs = std::min(bareUs, bench::fastestMicrosecondsPerCall(calls, 1, bare));
    }
    // 2 * 5000 / 3 is 3333 in integer division, plus 1 gives 3334, the 1,667 downloaded and 1,667
    // cached tracks. A wrong count returns 1 before anything is reported.
    if (available != 2 * trackCount / 3 + 1 || present != available) {
        std::fprintf(stderr, "isAvailableOffline: %d tracks available, %d files present\n", available,
                     present);
        return 1;
    }
    bench::report("isAvailableOffline, 5,000 tracks", filterUs / 1000, "ms", bareUs / 1000, "ratio <=", 3);
    bench::report("isAvailableOffline, 5,000 tracks, absolute", filterUs / 1000, "ms", bareUs / 1000,
                  "<=", 50);
    session->close();
    return 0;
}

} // namespace
} // namespace lyrelle

int main() {
    return lyrelle::run();
}
