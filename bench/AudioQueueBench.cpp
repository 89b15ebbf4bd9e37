// Edits of a long play queue: clearing the 10,000 items after the current one, against building a
// queue of 10,000 items, which any edit of that size must at least match. Each side runs its own
// rounds on fresh queues and the fastest round counts.

#include "Audio/AudioQueue.hpp"
#include "BenchReport.hpp"

#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace lyrelle;

constexpr int items = 10'000;
constexpr int rounds = 7;

std::vector<Track> tracks() {
    std::vector<Track> made(items);
    for (int i = 0; i < items; ++i) {
        made[std::size_t(i)].id = std::to_string(i);
    }
    return made;
}

// The fastest of `rounds` runs of `work` on a queue that `prepare` filled, in milliseconds.
template <class Prepare, class Work> double fastestMilliseconds(Prepare prepare, Work work) {
    double best = 1e300;
    for (int round = 0; round < rounds; ++round) {
        AudioQueue queue([] { return 4U; });
        prepare(queue);
        const auto start = std::chrono::steady_clock::now();
        work(queue);
        const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
        best = std::min(best, spent.count());
    }
    return best;
}

} // namespace

int main() {
    const std::vector<Track> list = tracks();
    const double set =
        fastestMilliseconds([](AudioQueue&) {}, [&](AudioQueue& queue) { queue.set(list, 0, false); });
    const double clear = fastestMilliseconds([&](AudioQueue& queue) { queue.set(list, 0, false); },
                                             [](AudioQueue& queue) { queue.clearUpcoming(); });
    bench::report("clear 9,999 upcoming items", clear, "ms", set, "ratio <=", 1);
}
