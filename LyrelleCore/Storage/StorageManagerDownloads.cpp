// Where downloaded originals live in the library folder, and every file operation on them.
#include "Base/AsciiCase.hpp"
#include "Base/FileSafeId.hpp"
#include "Base/Sha256.hpp"
#include "Library/PathGuard.hpp"
#include "Storage/Directory.hpp"
#include "Storage/IdFileName.hpp"
#include "Storage/StorageError.hpp"
#include "Storage/StorageManager.hpp"

#include <algorithm>
#include <charconv>
#include <set>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace lyrelle {
namespace fs = std::filesystem;
namespace {

constexpr int maxNameLength = 110;

// Folder pruning deletes these with the folder: the album's cover, and the attribute file that
// another system leaves on disks it shares with this one.
bool isIgnoredInPruning(const std::string& name) {
    return name == ".DS_Store" || name == "cover.jpg";
}

std::string decimal(std::int64_t value, std::size_t minimumDigits = 1) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    const auto length = static_cast<std::size_t>(end - digits);
    return std::string(minimumDigits > length ? minimumDigits - length : 0, '0') + std::string(digits, end);
}

} // namespace

std::string StorageManager::relativePath(const Track& track, bool multiDisc) {
    const std::string& artistName = track.albumArtistName.empty() ? track.artistName : track.albumArtistName;
    const std::string artist = PathGuard::safeComponent(artistName, "Artiste inconnu", maxNameLength);

    std::string album = PathGuard::safeComponent(track.albumTitle, "Album inconnu", maxNameLength);
    if (track.year) {
        const std::string year = decimal(*track.year);
        if (album.find("(" + year + ")") == std::string::npos) {
            album += " (" + year + ")";
        }
    }

    std::string number;
    if (track.trackNo) {
        if (multiDisc || track.discNo > 1) {
            number = decimal(track.discNo) + "-";
        }
        number += decimal(*track.trackNo, 2) + " ";
    }
    // The id names the file when the title gives nothing; a server id goes through fileSafeId first.
    const std::string name =
        PathGuard::safeComponent(number + track.title, fileSafeId(track.id), maxNameLength);

    return artist + "/" + album + "/" + name + "." + fileExtension(track.codec, track.container, track.mime);
}

std::string StorageManager::fileExtension(std::string_view codec, std::string_view container,
                                          const std::optional<std::string>& mime) {
    const std::string c = asciiLowercased(codec);
    const std::string k = asciiLowercased(container);
    if (c == "flac") {
        return "flac";
    }
    if (c == "mp3") {
        return "mp3";
    }
    if (c == "alac") {
        return "m4a";
    }
    if (c == "aac") {
        return k == "aac" ? "aac" : "m4a";
    }
    if (c == "vorbis" || c == "opus") {
        return "ogg";
    }
    if (c.starts_with("dsd")) {
        return k == "dff" ? "dff" : "dsf";
    }
    if (k == "wav") {
        return "wav";
    }
    if (k == "aiff") {
        return "aiff";
    }
    if (k == "mov" || k == "mp4" || k == "m4a") {
        return "m4a";
    }
    if (mime == "audio/flac") {
        return "flac";
    }
    return "bin";
}

std::optional<fs::path> StorageManager::partialFileURL(std::string_view trackID,
                                                       const std::optional<std::string>& assetID) const {
    const auto name = idFileName(trackID, assetID.value_or("na"));
    if (!name) {
        return std::nullopt;
    }
    return partialFolder(root()) / (*name + ".part");
}

void StorageManager::removePartials(std::string_view trackID, const std::vector<std::string>& assetIDs,
                                    const std::optional<std::string>& keptAssetID) const {
    const fs::path base = root();
    // Another account's partials may carry the same track ids.
    if (trackID.empty() || !ownsLibrary(base)) {
        return;
    }
    const fs::path folder = partialFolder(base);
    const std::string prefix = fileSafeId(trackID) + ".";
    constexpr std::string_view suffix = ".part";
    std::set<std::string> names;
    for (std::string& name : folderNames(folder).value_or(std::vector<std::string>{})) {
        if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) ||
            !name.ends_with(suffix)) {
            continue;
        }
        // One segment: a dot in it would make the name another track's as well ("12" and "12.a").
        const std::string_view asset =
            std::string_view(name).substr(prefix.size(), name.size() - prefix.size() - suffix.size());
        if (asset.find('.') == std::string_view::npos) {
            names.insert(std::move(name));
        }
    }
    for (const std::string& assetID : assetIDs) {
        if (const auto name = idFileName(trackID, assetID)) {
            names.insert(*name + std::string(suffix));
        }
    }
    if (const auto kept = keptAssetID ? idFileName(trackID, *keptAssetID) : std::nullopt) {
        names.erase(*kept + std::string(suffix));
    }
    for (const std::string& name : names) {
        const fs::path partial = folder / name;
        if (PathGuard::mayDelete(partial, base)) {
            std::error_code ignored;
            fs::remove(partial, ignored);
        }
    }
}

void StorageManager::installDownload(const fs::path& partial, std::string_view relativePath) const {
    const fs::path base = root();
    // The owner read first: a marker that vanishes with its folder between the two looks is the
    // folder gone, never another account's.
    if (libraryOwner(base) != accountKey_) {
        if (!PathGuard::hasMarker(base)) {
            throw StorageError::rootUnavailable();
        }
        throw StorageError::notManaged();
    }
    const fs::path target = joined(base, relativePath).lexically_normal();
    // Judged by a child of the target's folder: the folder may be the library folder itself.
    if (!target.has_filename() || !PathGuard::isInside(target.parent_path() / "x", base)) {
        // A folder that vanished meanwhile makes every path look outside it.
        throw PathGuard::hasMarker(base) ? StorageError::notManaged() : StorageError::rootUnavailable();
    }
    fs::create_directories(target.parent_path());
    // Replaces a file at the target in one step; the partial and the target share the library's volume.
    files_.rename(partial, target);
}

void StorageManager::removeDownloadedFile(std::string_view relativePath) const {
    const fs::path base = root();
    const fs::path target = joined(base, relativePath).lexically_normal();
    if (!PathGuard::mayDelete(target, base) || !ownsLibrary(base)) {
        std::error_code error;
        if (fs::exists(base, error)) {
            throw StorageError::notManaged();
        }
        throw StorageError::rootUnavailable();
    }
    // A file, or an empty folder; never a folder's content.
    try {
        files_.remove(target);
    } catch (const std::system_error& error) {
        // A file where the path needs a folder: nothing is at the path.
        if (error.code() != std::errc::not_a_directory) {
            throw;
        }
    }

    for (fs::path folder = target.parent_path(); PathGuard::isInside(folder, base);
         folder = folder.parent_path()) {
        const auto names = folderNames(folder);
        if (!names || !std::all_of(names->begin(), names->end(), isIgnoredInPruning)) {
            break;
        }
        // Name by name rather than recursively: a file that a download files here meanwhile stops the
        // pruning (the folder is no longer empty) instead of being deleted with it.
        for (const std::string& name : *names) {
            ::unlink((folder / name).c_str());
        }
        if (::rmdir(folder.c_str()) != 0) {
            break;
        }
    }
}

std::optional<fs::path> StorageManager::localFileURL(const Track& track) const {
    if (track.downloadState != DownloadState::done || !track.localRelativePath) {
        return std::nullopt;
    }
    fs::path file = fileURL(*track.localRelativePath);
    std::error_code error;
    if (!fs::is_regular_file(file, error)) {
        return std::nullopt;
    }
    return file;
}

fs::path StorageManager::fileURL(std::string_view relativePath) const {
    return joined(root(), relativePath);
}

fs::path StorageManager::joined(const fs::path& root, std::string_view relativePath) {
    return root / fs::path(relativePath).relative_path();
}

std::string StorageManager::sha256Hex(const fs::path& file) {
    return sha256(file);
}

std::int64_t StorageManager::volumeFreeSpace(const fs::path& path) const {
    std::error_code error;
    fs::path place = fs::absolute(path, error);
    if (error) {
        return 0;
    }
    struct stat info;
    while (::stat(place.c_str(), &info) != 0 && place.has_relative_path()) {
        place = place.parent_path();
    }
    return volumes_.availableBytes(place).value_or(0);
}

} // namespace lyrelle
