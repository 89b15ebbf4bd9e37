/*
 * Looks pictures up under the lock, decodes them outside it, then takes the lock again to store
 * the result.
 */
#include "Model/ExternalArtwork.hpp"

namespace lyrelle {

void ExternalArtwork::set(const std::string& trackID, const QByteArray& encoded) {
    const std::lock_guard lock(mutex_);
    entries_[trackID] = Entry{encoded, std::nullopt};
}

QImage ExternalArtwork::image(const std::string& trackID) const {
    QByteArray encoded;
    {
        const std::lock_guard lock(mutex_);
        const auto found = entries_.find(trackID);
        if (found == entries_.end()) {
            return {};
        }
        if (found->second.decoded) {
            return *found->second.decoded;
        }
        encoded = found->second.encoded;
    }
    // Two threads may decode the same picture at once; each returns its own result.
    const QImage decoded = QImage::fromData(encoded);
    const std::lock_guard lock(mutex_);
    const auto found = entries_.find(trackID);
    // Kept only while the picture decoded is still the track's.
    if (found != entries_.end() && found->second.encoded == encoded) {
        // A failed decode is stored too, as a null image, so it is not tried again.
        found->second.decoded = decoded;
    }
    return decoded;
}

} // namespace lyrelle
