/*
 * Looks up a track's lyrics and measures the loudness of downloaded files, with the library store
 * keeping the results. The lookup takes a ready stored copy first, then asks the server, and falls
 * back to what is stored when the request fails. The loudness loop hands one file at a time to a
 * worker and waits for it, so a stop request takes effect between files.
 */
#include "Audio/AudioDecoder.hpp"
#include "Audio/LocalFileSource.hpp"
#include "Audio/LoudnessAnalyzer.hpp"
#include "Library/LibraryStore.hpp"
#include "Session/LibrarySession.hpp"

#include <future>
#include <set>

namespace lyrelle {
namespace fs = std::filesystem;
namespace {

// The row stored for a file that could not be measured: it plays at -0.3 dB and is not offered
// again.
constexpr LoudnessAnalyzer::Result unmeasured{LoudnessAnalyzer::targetLUFS, 1.0};

// Lyrics in another state reach the caller but are not stored.
bool isFinal(const Lyrics& lyrics) {
    return lyrics.state == "ready" || lyrics.state == "empty";
}

// Measures the file on `worker` and waits for it.
LoudnessAnalyzer::Result measureOn(WorkerPool& worker, const fs::path& file) {
    auto result = std::make_shared<std::promise<LoudnessAnalyzer::Result>>();
    auto measured = result->get_future();
    worker.post([file, result] {
        try {
            result->set_value(LoudnessAnalyzer::analyze(std::make_shared<LocalFileSource>(file),
                                                        AudioDecoder::typeHintForFile(file)));
        } catch (...) {
            // A failed analysis becomes an ordinary value, so the waiting get() returns a row to
            // store instead of throwing out of the loop.
            result->set_value(unmeasured);
        }
    });
    return measured.get();
}

} // namespace

std::optional<Lyrics> LibrarySession::lyrics(const Track& track) {
    auto stored = store_->cachedLyrics(track.id);
    // A stored "empty" does not end the lookup: while online the server is asked again.
    if (track.externalFileURL || !api_.connectivity().isOnline() || (stored && stored->state == "ready")) {
        return stored;
    }
    std::optional<Lyrics> answer;
    try {
        answer = api_.get<std::optional<Lyrics>>("library/tracks/" + APIClient::segment(track.id) + "/lyrics",
                                                 {}, cancel_.get_token());
    } catch (const std::exception&) {
        return stored;
    }
    if (!answer) {
        return stored;
    }
    if (isFinal(*answer)) {
        store_->cacheLyrics(track.id, *answer);
    }
    return answer;
}

void LibrarySession::analyzeLoudness(std::int64_t limit, std::stop_token stop) {
    std::set<std::string> measured;
    for (const auto& row : store_->downloadedAssetsWithoutLoudness(limit)) {
        if (stop.stop_requested() || cancel_.get_token().stop_requested()) {
            return;
        }
        const fs::path file = storage_->fileURL(row.relativePath);
        std::error_code unreadable;
        // A missing file gets no measurement and can be offered again; rows that share an asset ID
        // are measured once.
        if (measured.contains(row.assetID) || !fs::exists(file, unreadable)) {
            continue;
        }
        const LoudnessAnalyzer::Result result = measureOn(loudnessWorker_, file);
        store_->setLoudness(row.assetID, result.lufs, result.peak);
        measured.insert(row.assetID);
    }
}

} // namespace lyrelle
