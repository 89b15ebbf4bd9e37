/*
 * Works out where an account's files lie and decides, from a marker file, whether a library folder
 * belongs to that account. Paths under the data directory are fixed at construction, while the
 * library folder is read through root(), which copies it under the mutex. isRootAvailable and
 * prepareRoot both rely on libraryOwner, which turns a missing or malformed marker into no
 * account; prepareRoot then writes a fresh one.
 */
#include "Storage/StorageManager.hpp"

#include "Base/AtomicFile.hpp"
#include "Base/Json.hpp"
#include "Base/Timestamp.hpp"
#include "Library/PathGuard.hpp"
#include "Storage/StorageError.hpp"

#include <fstream>
#include <iterator>
#include <system_error>

namespace lyrelle {
namespace fs = std::filesystem;

std::optional<std::string> StorageManager::markerAccount(std::string_view markerText) {
    // With exceptions turned off, bad text parses to a discarded value, which is no object and so
    // ends in none below.
    const Json document = Json::parse(markerText, nullptr, false);
    if (!document.is_object()) {
        return std::nullopt;
    }
    const auto account = document.find("account");
    if (account == document.end() || !account->is_string()) {
        return std::nullopt;
    }
    return account->get<std::string>();
}

StorageManager::StorageManager(fs::path dataDirectory, fs::path root, std::string accountKey,
                               const VolumeInfo& volumes, const Clock& clock, const FileOps& files)
    : dataDirectory_(std::move(dataDirectory)), accountKey_(std::move(accountKey)), volumes_(volumes),
      clock_(clock), files_(files), root_(std::move(root)) {
    std::error_code ignored;
    fs::create_directories(artworkDirectory(), ignored);
    fs::create_directories(streamCacheDirectory(), ignored);
}

fs::path StorageManager::databaseURL() const {
    return dataDirectory_ / databaseName;
}

fs::path StorageManager::artworkDirectory() const {
    return dataDirectory_ / artworkName;
}

fs::path StorageManager::streamCacheDirectory() const {
    return dataDirectory_ / streamCacheName;
}

fs::path StorageManager::root() const {
    std::lock_guard lock(mutex_);
    return root_;
}

fs::path StorageManager::partialDirectory() const {
    return partialFolder(root());
}

// Takes the folder as an argument so that prepareRoot can pass the copy it already holds.
fs::path StorageManager::partialFolder(const fs::path& root) {
    return root / PathGuard::markerDirectory / partialName;
}

bool StorageManager::isRootAvailable() const {
    return ownsLibrary(root());
}

std::optional<std::string> StorageManager::libraryOwner(const fs::path& folder) {
    // Missing or unreadable reads as empty, which names no account.
    std::ifstream stream(folder / PathGuard::markerDirectory / PathGuard::markerFile, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    return markerAccount(text);
}

bool StorageManager::ownsLibrary(const fs::path& folder) const {
    // An empty optional never equals a string, so a folder without a readable marker is not owned,
    // whatever the key.
    return libraryOwner(folder) == accountKey_;
}

void StorageManager::prepareRoot() {
    // One copy serves every step, so the partial folder and the marker land in the same library
    // even if root_ changes meanwhile.
    const fs::path folder = root();
    // This also creates the marker directory, the partial folder's parent, before the marker is
    // written into it.
    fs::create_directories(partialFolder(folder));

    const fs::path marker = folder / PathGuard::markerDirectory / PathGuard::markerFile;
    if (const auto account = libraryOwner(folder)) {
        if (*account == accountKey_) {
            return;
        }
        throw StorageError::notManaged();
    }
    const Json fresh = {
        {"account", accountKey_},
        {"app", appName},
        {"created", iso(clock_.now())},
        {"note", markerNote},
    };
    writeFileAtomically(marker, fresh.dump(2));
}

} // namespace lyrelle
