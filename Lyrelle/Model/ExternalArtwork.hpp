#pragma once

#include <QImage>
#include <map>
#include <mutex>
#include <string>

namespace lyrelle {

// The pictures embedded in audio files opened from disk, by track id ("file:" + path). An opening of
// the same file again replaces its picture; none is removed while the process runs.
//
// Threading: any thread. The model writes on the main thread, image providers read on QML's image
// loading threads; one mutex guards the map for each call.
class ExternalArtwork {
public:
    void set(const std::string& trackID, const QImage& image);
    // A null image when the track has none.
    QImage image(const std::string& trackID) const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, QImage> images_;
};

} // namespace lyrelle
