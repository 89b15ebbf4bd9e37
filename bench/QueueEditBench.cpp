// One edit of a 10,000-item play queue reaching the queue list's rows (an item removed, put back,
// moved from the end to the front and back), against copying the queue's items once, in the same
// run: the copy is the least any view of the queue pays for a change.

#include "Audio/AudioQueue.hpp" // before Qt, whose "emit" macro it would trip over
#include "BenchReport.hpp"
#include "Views/Common/AppContext.hpp"
#include "Views/Player/QueueListModel.hpp"

#include <QCoreApplication>
#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace lyrelle;

constexpr int queueLength = 10'000;
constexpr int runs = 31;

std::vector<QueueItem> makeQueue() {
    std::vector<QueueItem> items;
    items.reserve(queueLength);
    for (int at = 0; at < queueLength; ++at) {
        const std::string n = std::to_string(at);
        items.push_back(QueueItem{.id = "item-" + n,
                                  .track = Track{.id = "track-" + n,
                                                 .title = "Titre " + n,
                                                 .durationMs = 200'000,
                                                 .artistName = "Artiste " + std::to_string(at % 300),
                                                 .albumTitle = "Album " + std::to_string(at % 900),
                                                 .artworkID = "art-" + std::to_string(at % 900)}});
    }
    return items;
}

// The median milliseconds of bringing `model` from `from` to `to`, brought back between runs.
double editMilliseconds(QueueListModel& model, const std::vector<QueueItem>& from, const std::vector<QueueItem>& to) {
    return bench::medianMilliseconds(runs, [&] {
        model.apply(to, 0);
        // Back to where the edit starts, outside the figure's interest but inside its time: halved.
        model.apply(from, 0);
    }) / 2;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    const std::vector<QueueItem> queue = makeQueue();
    std::vector<QueueItem> removed = queue;
    removed.erase(removed.begin() + queueLength / 2);
    std::vector<QueueItem> moved = queue;
    std::rotate(moved.begin(), moved.end() - 1, moved.end());

    QueueListModel model;
    model.apply(queue, 0);
    std::size_t copied = 0;
    const double copy = bench::medianMilliseconds(runs, [&] {
        const std::vector<QueueItem> items = queue;
        copied += items.size();
    });
    bench::report("10,000-item queue, an item removed and put back, per edit", editMilliseconds(model, queue, removed),
                  "ms", copy, "ratio <=", 3);
    bench::report("10,000-item queue, the last item moved first and back, per edit",
                  editMilliseconds(model, queue, moved), "ms", copy, "ratio <=", 3);
    return copied > 0 && model.count() == queueLength ? 0 : 1;
}
