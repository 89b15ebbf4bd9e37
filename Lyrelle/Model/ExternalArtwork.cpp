#include "Model/ExternalArtwork.hpp"

namespace lyrelle {

void ExternalArtwork::set(const std::string& trackID, const QImage& image) {
    const std::lock_guard lock(mutex_);
    images_[trackID] = image;
}

QImage ExternalArtwork::image(const std::string& trackID) const {
    const std::lock_guard lock(mutex_);
    const auto found = images_.find(trackID);
    return found != images_.end() ? found->second : QImage();
}

} // namespace lyrelle
