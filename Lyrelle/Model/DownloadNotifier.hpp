#pragma once

#include <cstdint>

namespace lyrelle {

// Tells the user that the download queue ran dry.
//
// Threading: called on the main thread.
class DownloadNotifier {
public:
    virtual ~DownloadNotifier() = default;
    // `completed` downloads finished since the queue last ran dry.
    virtual void notifyDownloadsFinished(std::int64_t completed) = 0;
};

} // namespace lyrelle
