#pragma once

#include <QByteArray>
#include <QImage>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace lyrelle {

// The pictures embedded in audio files opened from disk, by track id ("file:" + path). A picture is
// kept encoded and decoded when first asked for, so that opening a folder of files does not wait
// for their covers. An opening of the same file again replaces its picture; none is removed while
// the process runs.
//
// Threading: any thread. The model writes on the main thread, image providers read on QML's image
// loading threads; one mutex guards the map, never held while a picture decodes.
class ExternalArtwork {
public:
    // `encoded`: data in an image format that Qt reads.
    void set(const std::string& trackID, const QByteArray& encoded);
    // A null image when the track has none or its data does not decode after all.
    QImage image(const std::string& trackID) const;

private:
    struct Entry {
        QByteArray encoded;
        std::optional<QImage> decoded;
    };

    mutable std::mutex mutex_;
    mutable std::map<std::string, Entry> entries_;
};

} // namespace lyrelle
