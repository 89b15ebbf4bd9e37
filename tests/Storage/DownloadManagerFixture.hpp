#pragma once

#include "DownloadEventReading.hpp"
#include "Library/LibraryStore.hpp"
#include "Server/Connectivity.hpp"
#include "Server/TransportError.hpp"
#include "Storage/DownloadManager.hpp"
#include "StorageFixture.hpp"
#include "Support/CatalogueBuilder.hpp"
#include "Support/Eventually.hpp"
#include "Support/HeldSleeper.hpp"
#include "Support/Ids.hpp"
#include "Support/TableRows.hpp"

#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace lyrelle::test {

// The transfer function as the test drives it. A transfer started for a track with a scripted
// outcome ends with it at once; any other waits until the test ends it, or until it is cancelled
// (then it throws CancelledError, as the real one does). Success marks the row done, as the real
// transfer does. Thread-safe.
class ScriptedTransfers {
public:
    // None: success.
    using Outcome = std::exception_ptr;

    static constexpr std::chrono::seconds patience{10};

    explicit ScriptedTransfers(LibraryStore& store) : store_(store) {}

    DownloadManager::Fetch fetch() {
        return
            [this](const std::string& trackID, std::stop_token stop,
                   const DownloadManager::ProgressReport& report) { run(trackID, std::move(stop), report); };
    }

    // The next transfers of the track end at once, with these outcomes in order.
    void script(const std::string& trackID, std::vector<Outcome> outcomes) {
        const std::lock_guard lock(mutex_);
        auto& queue = scripts_[trackID];
        queue.insert(queue.end(), outcomes.begin(), outcomes.end());
    }

    // Waits until `count` transfers have started in all; their tracks in the order they started.
    Ids awaitStarts(std::size_t count) {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, patience, [&] { return started_.size() >= count; })) {
            ADD_FAILURE() << "only " << started_.size() << " transfers started, " << count << " expected";
        }
        return started_;
    }

    Ids starts() const {
        const std::lock_guard lock(mutex_);
        return started_;
    }

    // Ends the track's waiting transfer with `outcome`, once it is waiting.
    void end(const std::string& trackID, Outcome outcome = nullptr) {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, patience, [&] { return waiting_.contains(trackID); })) {
            ADD_FAILURE() << "no transfer of " << trackID << " waits";
            return;
        }
        waiting_.at(trackID)->outcome = outcome;
        changed_.notify_all();
    }

    // Reports progress through the track's waiting transfer.
    void report(const std::string& trackID, const LiveProgress& progress) {
        const DownloadManager::ProgressReport* report = nullptr;
        {
            std::unique_lock lock(mutex_);
            if (!changed_.wait_for(lock, patience, [&] { return waiting_.contains(trackID); })) {
                ADD_FAILURE() << "no transfer of " << trackID << " waits";
                return;
            }
            report = waiting_.at(trackID)->report;
        }
        (*report)(progress);
    }

    // Transfers that ended because they were cancelled.
    int cancelledCount() const {
        const std::lock_guard lock(mutex_);
        return cancelled_;
    }

private:
    struct Waiting {
        const DownloadManager::ProgressReport* report;
        std::optional<Outcome> outcome;
    };

    void run(const std::string& trackID, std::stop_token stop,
             const DownloadManager::ProgressReport& report) {
        Outcome outcome;
        {
            std::unique_lock lock(mutex_);
            started_.push_back(trackID);
            changed_.notify_all();
            auto& script = scripts_[trackID];
            if (!script.empty()) {
                outcome = script.front();
                script.pop_front();
            } else {
                Waiting waiting{&report, std::nullopt};
                waiting_[trackID] = &waiting;
                changed_.wait(lock, stop, [&] { return waiting.outcome.has_value(); });
                waiting_.erase(trackID);
                if (!waiting.outcome) {
                    ++cancelled_;
                    throw CancelledError();
                }
                outcome = *waiting.outcome;
            }
        }
        if (outcome) {
            std::rethrow_exception(outcome);
        }
        store_.completeDownload(trackID, "Fini/" + trackID + ".flac", "asset-" + trackID, std::nullopt, 100);
    }

    LibraryStore& store_;
    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    std::map<std::string, std::deque<Outcome>> scripts_;
    std::map<std::string, Waiting*> waiting_;
    Ids started_;
    int cancelled_ = 0;
};

// A prepared library folder, a store holding the tracks t01 to t12 (no download rows), an online
// Connectivity, scripted transfers, a held sleeper on a frozen clock, and a manager made on demand.
class DownloadManagerFixture : public StorageFixture {
protected:
    DownloadManagerFixture() {
        storage.prepareRoot();
        store.transaction([](SQLiteConnection& db) {
            CatalogueWriter writer(db);
            writer.add(ArtistRow{"ar", "Ann"});
            writer.add(AlbumRow{.id = "al", .title = "Blue", .artistID = "ar"});
            for (int number = 1; number <= 12; ++number) {
                writer.add(TrackRow{.id = trackID(number),
                                    .title = "Titre " + std::to_string(number),
                                    .trackNo = number,
                                    .artistID = "ar",
                                    .albumID = "al",
                                    .assetID = "asset-" + trackID(number),
                                    .sizeBytes = 100});
            }
        });
    }

    static std::string trackID(int number) { return (number < 10 ? "t0" : "t") + std::to_string(number); }

    // t01 … tN, queued in that order.
    Ids queue(int count) {
        Ids ids;
        for (int number = 1; number <= count; ++number) {
            ids.push_back(trackID(number));
        }
        store.enqueueDownloads(ids);
        return ids;
    }

    void make(int maxConcurrent) {
        manager = std::make_unique<DownloadManager>(store, connectivity, storage, transfers.fetch(),
                                                    maxConcurrent, clock, sleeper);
    }

    // "state|error|attempts" of the track's row; "" when there is none.
    std::string row(const std::string& id) {
        const auto rows =
            tableRows(store, "SELECT state || '|' || coalesce(error, '') || '|' || attempts FROM "
                             "downloads WHERE track_id = '" +
                                 id + "'");
        return rows.empty() ? "" : rows.front();
    }

    // Waits until the track's row reads `expected`; its last reading.
    std::string awaitRow(const std::string& id, const std::string& expected) {
        eventually([&] { return row(id) == expected; }, std::chrono::seconds(10));
        return row(id);
    }

    LibraryStore store{data / "library.sqlite", clock};
    Connectivity connectivity;
    ScriptedTransfers transfers{store};
    HeldSleeper sleeper{clock};
    // Last, so that it goes first: its threads use everything above.
    std::unique_ptr<DownloadManager> manager;
};

} // namespace lyrelle::test
