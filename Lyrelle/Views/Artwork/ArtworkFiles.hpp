#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace lyrelle {

// The open session's artwork files, as the artwork loader uses them; tests put a fake fetch in place.
//
// Threading: fileURL and cachedImageURL touch no network and may be called on the main thread;
// imageURL blocks while it fetches and runs on worker threads. Any thread may call any member at once.
class ArtworkFiles {
public:
    virtual ~ArtworkFiles() = default;
    // The file of exactly this size, whether or not it exists.
    virtual std::optional<std::filesystem::path> fileURL(const std::string& artworkID, int pixels) const = 0;
    // A file of this size or the nearest one on disk; never fetches.
    virtual std::optional<std::filesystem::path> cachedImageURL(const std::string& artworkID,
                                                                int pixels) const = 0;
    // The file of this size, fetched when missing, else the nearest on disk; none when neither is had.
    virtual std::optional<std::filesystem::path> imageURL(const std::string& artworkID, int pixels) = 0;
};

} // namespace lyrelle
