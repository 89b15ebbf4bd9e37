/*
 * Answers artwork file lookups by passing each one to the artwork store of the session it was
 * built with. The store is fetched from the session on every call and no reference to it is kept
 * here, so the session pointer must not be null.
 */
#include "Views/Artwork/SessionArtworkFiles.hpp"

#include "Session/LibrarySession.hpp"
#include "Storage/ArtworkStore.hpp"

namespace lyrelle {

SessionArtworkFiles::SessionArtworkFiles(std::shared_ptr<LibrarySession> session)
    : session_(std::move(session)) {}

std::optional<std::filesystem::path> SessionArtworkFiles::fileURL(const std::string& artworkID,
                                                                  int pixels) const {
    return session_->artwork().fileURL(artworkID, pixels);
}

std::optional<std::filesystem::path> SessionArtworkFiles::cachedImageURL(const std::string& artworkID,
                                                                         int pixels) const {
    return session_->artwork().cachedImageURL(artworkID, pixels);
}

std::optional<std::filesystem::path> SessionArtworkFiles::imageURL(const std::string& artworkID, int pixels) {
    return session_->artwork().imageURL(artworkID, pixels);
}

} // namespace lyrelle
