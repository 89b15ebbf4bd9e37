#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace lyrelle {

// What the download manager tells its subscribers. Events carry no sequence number: `progress`
// only says that the live figures are worth reading again.
struct DownloadEvent {
    enum class Kind {
        finished, // one transfer succeeded
        failed,   // one transfer was given up; `message` is the French text also stored in its row
        idle,     // the queue ran dry after `completed` successes
        progress, // live figures or rows changed
    };

    Kind kind = Kind::progress;
    std::string trackID{};
    std::string message{};
    std::int64_t completed = 0;

    static DownloadEvent finished(std::string trackID) { return {Kind::finished, std::move(trackID), {}, 0}; }
    static DownloadEvent failed(std::string trackID, std::string message) {
        return {Kind::failed, std::move(trackID), std::move(message), 0};
    }
    static DownloadEvent idle(std::int64_t completed) { return {Kind::idle, {}, {}, completed}; }
    static DownloadEvent progress() { return {}; }

    bool operator==(const DownloadEvent&) const = default;
};

} // namespace lyrelle
