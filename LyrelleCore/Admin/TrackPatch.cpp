/*
 * Builds the JSON for a tag edit from whichever fields are set.
 */
#include "Admin/TrackPatch.hpp"

namespace lyrelle {
namespace {

template <class T> void put(Json& object, const char* key, const std::optional<T>& value) {
    // Tests presence, not content: a trackNo of 0 or an empty title is still written.
    if (value) {
        object[key] = *value;
    }
}

} // namespace

Json TrackPatch::jsonObject() const {
    Json object = Json::object();
    put(object, "title", title);
    put(object, "artist", artist);
    put(object, "album", album);
    put(object, "albumArtist", albumArtist);
    put(object, "genre", genre);
    put(object, "trackNo", trackNo);
    put(object, "discNo", discNo);
    put(object, "year", year);
    return object;
}

bool TrackPatch::isEmpty() const {
    // A title set to an empty string makes this false, since it differs from nullopt.
    return *this == TrackPatch{};
}

} // namespace lyrelle
