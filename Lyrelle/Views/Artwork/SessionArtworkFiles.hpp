#pragma once

#include "Views/Artwork/ArtworkFiles.hpp"

#include <memory>

namespace lyrelle {

class LibrarySession;

// The artwork files of one open session. Holding the session keeps its artwork store alive while a
// fetch that started before sign-out ends.
//
// Threading: as ArtworkFiles.
class SessionArtworkFiles final : public ArtworkFiles {
public:
    explicit SessionArtworkFiles(std::shared_ptr<LibrarySession> session);

    std::optional<std::filesystem::path> fileURL(const std::string& artworkID, int pixels) const override;
    std::optional<std::filesystem::path> cachedImageURL(const std::string& artworkID,
                                                        int pixels) const override;
    std::optional<std::filesystem::path> imageURL(const std::string& artworkID, int pixels) override;

private:
    const std::shared_ptr<LibrarySession> session_;
};

} // namespace lyrelle
