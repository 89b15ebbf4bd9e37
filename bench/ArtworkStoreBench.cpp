// ArtworkStore.prefetch of 60 missing images from the server double, which waits 50 ms before each
// answer, against ten times the latency of one imageURL request measured in the same run (the ideal:
// ten batches of six requests, each batch as long as one request). The single request is measured 5
// times and its median counts; the prefetch runs 3 times, on fresh ids, and its fastest run counts.
// Target: at most 1.5x.
#include "BenchReport.hpp"
#include "ServerDouble/ArtRoute.hpp"
#include "Storage/ArtworkStore.hpp"
#include "Support/SignedInStore.hpp"
#include "Support/TempDir.hpp"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace lyrelle;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

} // namespace

int main() {
    test::ServerDouble server;
    test::ArtRoute art(server);
    art.delayEach(std::chrono::milliseconds(50));
    Connectivity connectivity;
    APIClient client(server.baseURL(), test::signedInStore(server.baseURL()), connectivity);
    const test::TempDir folder;
    ArtworkStore store(client, folder.path());

    std::vector<double> singles;
    for (int i = 0; i < 5; ++i) {
        const auto start = Clock::now();
        if (!store.imageURL("single" + std::to_string(i), 320)) {
            throw std::runtime_error("no image");
        }
        singles.push_back(millisecondsSince(start));
    }
    std::ranges::sort(singles);
    const double single = singles[singles.size() / 2];

    double prefetch = 1e300;
    for (int round = 0; round < 3; ++round) {
        std::vector<std::string> ids;
        for (int i = 0; i < 60; ++i) {
            ids.push_back(std::to_string(round * 100 + i) + "r");
        }
        const auto start = Clock::now();
        store.prefetch(ids, 320);
        prefetch = std::min(prefetch, millisecondsSince(start));
        if (!std::ranges::all_of(
                ids, [&](const std::string& id) { return fs::exists(*store.fileURL(id, 320)); })) {
            throw std::runtime_error("the prefetch missed images");
        }
    }
    bench::report("prefetch of 60 images at 50 ms each vs 10 single requests", prefetch, "ms", 10 * single,
                  "ratio <=", 1.5);
}
