/*
 * Maps each administration operation to one request on the shared APIClient. Reads decode the
 * answer into a typed value; changes described by JSON, or by the path alone, go through
 * acknowledge, which expects a plain confirmation. setAlbumArtwork takes its own route, because it
 * must open and check a local file before streaming it from the descriptor.
 */
#include "Admin/AdminAPI.hpp"

#include "Base/FileDescriptor.hpp"
#include "Base/NotRegularFileError.hpp"
#include "Base/SystemError.hpp"
#include "Server/WireOK.hpp"

#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>

namespace lyrelle {
namespace {

// The answer of the uploads list.
struct Page {
    std::vector<ServerUpload> items;

    static Page fromJson(const Json& value) {
        return Page{json::required<std::vector<ServerUpload>>(value, "items")};
    }
};

} // namespace

std::string AdminAPI::pathOf(std::string_view prefix, std::string_view id, std::string_view suffix) {
    // An empty id with the suffix "/delete" would give "admin/albums//delete", which names no
    // album.
    if (id.empty()) {
        throw std::invalid_argument("an administration request needs a non-empty id");
    }
    std::string path(prefix);
    path += '/';
    // Only the id is encoded; prefix and suffix go in as they are, so their slashes still separate
    // segments. "admin/albums", "a1" and "/artwork" give "admin/albums/a1/artwork".
    path += APIClient::segment(id);
    path += suffix;
    return path;
}

ServerHealth AdminAPI::health(std::stop_token stop) const {
    return api_.get<ServerHealth>("admin/health", {}, std::move(stop));
}

std::vector<ServerUpload> AdminAPI::uploads(std::string_view filter, std::stop_token stop) const {
    return api_
        .get<Page>("admin/uploads", {{"filter", std::string(filter)}, {"limit", "200"}}, std::move(stop))
        .items;
}

ServerUpload AdminAPI::uploadStatus(std::string_view uploadID, std::stop_token stop) const {
    return api_.get<ServerUpload>(pathOf("admin/uploads", uploadID), {}, std::move(stop));
}

// The decoded answer is dropped, so callers learn of a failure only from an exception. The path
// may view a temporary, such as pathOf's result, which lives until this blocking call returns.
void AdminAPI::acknowledge(std::string_view method, std::string_view path, const std::optional<Json>& body,
                           std::stop_token stop) const {
    api_.send<WireOK>(method, path, body, {}, true, std::move(stop));
}

void AdminAPI::replaceUpload(std::string_view uploadID, std::stop_token stop) const {
    acknowledge("POST", pathOf("admin/uploads", uploadID, "/replace"), std::nullopt, std::move(stop));
}

void AdminAPI::deleteUpload(std::string_view uploadID, std::stop_token stop) const {
    acknowledge("DELETE", pathOf("admin/uploads", uploadID), std::nullopt, std::move(stop));
}

void AdminAPI::clearUploads(std::stop_token stop) const {
    acknowledge("POST", "admin/uploads/clear", std::nullopt, std::move(stop));
}

void AdminAPI::patchTracks(const std::vector<std::string>& trackIDs, const TrackPatch& patch,
                           std::stop_token stop) const {
    acknowledge("PATCH", "admin/tracks", Json{{"ids", trackIDs}, {"patch", patch.jsonObject()}},
                std::move(stop));
}

void AdminAPI::updateAlbum(std::string_view albumID, const std::optional<std::string>& title,
                           const std::optional<std::string>& artist, const std::optional<std::string>& genre,
                           std::optional<std::int64_t> year, std::stop_token stop) const {
    Json body = Json::object();
    // An absent value leaves its key out, while an empty string is sent: title "" with year 2001
    // and nothing else gives {"title": "", "year": 2001}.
    if (title) {
        body["title"] = *title;
    }
    if (artist) {
        body["artist"] = *artist;
    }
    if (year) {
        body["year"] = *year;
    }
    if (genre) {
        body["genre"] = *genre;
    }
    acknowledge("PATCH", pathOf("admin/albums", albumID), body, std::move(stop));
}

void AdminAPI::setAlbumArtwork(std::string_view albumID, const std::filesystem::path& image,
                               std::stop_token stop) const {
    // Built before the file is touched, so an empty id throws without opening anything.
    const std::string path = pathOf("admin/albums", albumID, "/artwork");
    // Without O_NONBLOCK, opening a pipe waits for a writer, and every later edit waits behind it.
    const FileDescriptor fd(::open(image.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat attributes {};
    // fstat asks about the open descriptor, not the path, so the file checked is the one sent even
    // if the path is replaced meanwhile. It is skipped when the open failed, which leaves the
    // open's own error to report.
    if (!fd || ::fstat(fd.get(), &attributes) != 0) {
        throwLastError("cannot open the cover image");
    }
    // This test comes after the open, so O_NOCTTY matters: a terminal named by mistake does not
    // become the process's controlling one.
    if (!S_ISREG(attributes.st_mode)) {
        throw NotRegularFileError();
    }
    // A regular file is read as any other: blocking.
    const int flags = ::fcntl(fd.get(), F_GETFL);
    // The negative result is ruled out first, as -1 used as a mask would have nearly every flag
    // set. The other flags are written back unchanged.
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        throwLastError("cannot open the cover image");
    }
    // The descriptor is lent, not given: fd closes it when this function leaves, after the
    // blocking upload has ended.
    api_.upload("PUT", path, {},
                HttpRequest::FileBody{fd.get(), static_cast<std::int64_t>(attributes.st_size)},
                artworkTimeout, std::move(stop));
}

void AdminAPI::deleteTracks(const std::vector<std::string>& trackIDs, std::stop_token stop) const {
    // The confirmation is filled in here and in deleteAlbum without asking anyone, so a question
    // to the user has to come before the call.
    acknowledge("POST", "admin/tracks/delete", Json{{"ids", trackIDs}, {"confirm", true}}, std::move(stop));
}

void AdminAPI::deleteAlbum(std::string_view albumID, std::stop_token stop) const {
    acknowledge("POST", pathOf("admin/albums", albumID, "/delete"), Json{{"confirm", true}}, std::move(stop));
}

void AdminAPI::generateLyrics(const std::vector<std::string>& trackIDs,
                              const std::optional<std::string>& language, std::stop_token stop) const {
    Json body{{"ids", trackIDs}};
    // With no language the key is absent, not null; ids "a" and "b" with "fr" give {"ids": ["a",
    // "b"], "language": "fr"}.
    if (language) {
        body["language"] = *language;
    }
    acknowledge("POST", "admin/lyrics/generate", body, std::move(stop));
}

} // namespace lyrelle
