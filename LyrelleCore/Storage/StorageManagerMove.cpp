// Moving the library folder to another folder, also on another volume: copy and verify everything
// first, switch the root, only then clear the old folder.
#include "Base/FileDescriptor.hpp"
#include "Base/SystemError.hpp"
#include "Base/Uuid.hpp"
#include "Library/PathGuard.hpp"
#include "Storage/Directory.hpp"
#include "Storage/LibraryMoveError.hpp"
#include "Storage/StorageError.hpp"
#include "Storage/StorageManager.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace lyrelle {
namespace fs = std::filesystem;
namespace {

// The attribute file that another system leaves in folders on disks it shares with this one; a
// folder holding only it counts as empty.
constexpr std::string_view attributeFile = ".DS_Store";
constexpr std::string_view coverFile = "cover.jpg";

bool isAttributeFile(const std::string& name) {
    return name == attributeFile;
}

bool isAttributeOrCover(const std::string& name) {
    return name == attributeFile || name == coverFile;
}

// Gives the "a move runs" flag back on every way out of the move.
class MoveTurn {
public:
    MoveTurn(std::mutex& mutex, bool& moving) : mutex_(mutex), moving_(moving) {}
    ~MoveTurn() {
        std::lock_guard lock(mutex_);
        moving_ = false;
    }
    MoveTurn(const MoveTurn&) = delete;
    MoveTurn& operator=(const MoveTurn&) = delete;

private:
    std::mutex& mutex_;
    bool& moving_;
};

// The whole of a marker file; a read error is thrown.
std::string markerText(const fs::path& path) {
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file) {
        throwLastError("reading the target's marker");
    }
    std::string text;
    char buffer[4096];
    while (true) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            throwLastError("reading the target's marker");
        }
        if (got == 0) {
            return text;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

bool isPresent(const fs::path& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

// Whether `path` is gone; errors count as not removed.
bool removed(const FileOps& files, const fs::path& path) noexcept {
    try {
        files.remove(path);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

fs::path markerOf(const fs::path& folder) {
    return folder / PathGuard::markerDirectory / PathGuard::markerFile;
}

} // namespace

void StorageManager::moveLibrary(const fs::path& newFolder, const std::vector<LibraryFile>& files,
                                 const MoveProgress& progress, const RootRecord& record) {
    fs::path oldFolder;
    {
        std::lock_guard lock(mutex_);
        // A second move would copy from a folder that the first one is clearing.
        if (moving_) {
            throw LibraryMoveError::alreadyRunning();
        }
        moving_ = true;
        oldFolder = root_;
    }
    const MoveTurn turn(mutex_, moving_);

    if (PathGuard::resolved(oldFolder) == PathGuard::resolved(newFolder)) {
        return;
    }
    std::int64_t total = 0;
    for (const LibraryFile& file : files) {
        total += file.sizeBytes;
    }
    checkMoveTarget(oldFolder, newFolder, total);
    const std::vector<std::string> moved = copyLibrary(oldFolder, newFolder, files, total, progress);
    if (record) {
        try {
            record(newFolder);
        } catch (...) {
            for (const std::string& relativePath : moved) {
                removed(files_, joined(newFolder, relativePath));
            }
            throw;
        }
    }
    {
        std::lock_guard lock(mutex_);
        root_ = newFolder;
    }
    clearOldLibrary(oldFolder, moved);
}

void StorageManager::checkMoveTarget(const fs::path& oldFolder, const fs::path& newFolder,
                                     std::int64_t total) const {
    if (PathGuard::isInside(newFolder, oldFolder) || PathGuard::isInside(oldFolder, newFolder)) {
        throw StorageError::notManaged();
    }
    if (!PathGuard::hasMarker(oldFolder)) {
        throw StorageError::rootUnavailable();
    }
    // Moving another account's library would carry its marker over and delete its partials.
    if (!ownsLibrary(oldFolder)) {
        throw StorageError::notManaged();
    }
    fs::create_directories(newFolder);
    if (PathGuard::hasMarker(newFolder)) {
        if (markerAccount(markerText(markerOf(newFolder))) != accountKey_) {
            throw StorageError::notManaged();
        }
    } else if (!std::ranges::all_of(folderNames(newFolder).value_or(std::vector<std::string>{}),
                                    isAttributeFile)) {
        throw StorageError::destinationNotEmpty();
    }
    const std::int64_t free = volumeFreeSpace(newFolder);
    // One volume when both identities are known and equal, or both unknown.
    const bool sameVolume = volumes_.volumeID(oldFolder) == volumes_.volumeID(newFolder);
    if (!sameVolume && free < total + moveSpaceMargin) {
        throw StorageError::insufficientSpace(total, free);
    }
}

std::vector<std::string> StorageManager::copyLibrary(const fs::path& oldFolder, const fs::path& newFolder,
                                                     const std::vector<LibraryFile>& files,
                                                     std::int64_t total, const MoveProgress& progress) const {
    fs::create_directories(partialFolder(newFolder));
    std::vector<std::string> moved;
    try {
        std::int64_t copied = 0;
        for (const LibraryFile& file : files) {
            const fs::path source = joined(oldFolder, file.relativePath);
            const fs::path target = joined(newFolder, file.relativePath);
            struct stat sourceInfo;
            if (::stat(source.c_str(), &sourceInfo) != 0) {
                continue;
            }
            fs::create_directories(target.parent_path());
            files_.remove(target);
            files_.copyFile(source, target);
            struct stat targetInfo;
            if (::stat(target.c_str(), &targetInfo) != 0 || targetInfo.st_size != sourceInfo.st_size) {
                throw LibraryMoveError::writeFailed();
            }
            moved.push_back(file.relativePath);

            const fs::path sourceCover = source.parent_path() / coverFile;
            const fs::path targetCover = target.parent_path() / coverFile;
            if (isPresent(sourceCover) && !isPresent(targetCover)) {
                try {
                    files_.copyFile(sourceCover, targetCover);
                } catch (const std::exception&) {
                    // The cover is not worth the move; a half copy of it is not worth keeping.
                    removed(files_, targetCover);
                }
            }
            copied += file.sizeBytes;
            if (progress) {
                progress(copied, total);
            }
        }

        // Byte for byte, so the new folder keeps the account and the date of the first preparation.
        const fs::path marker = markerOf(newFolder);
        fs::path temporary = marker;
        temporary += '.';
        temporary += makeUuid();
        try {
            files_.copyFile(markerOf(oldFolder), temporary);
            files_.rename(temporary, marker);
        } catch (...) {
            removed(files_, temporary);
            throw;
        }

        // The old files are deleted once the root has switched; by then their copies must be on the
        // disk, not only in memory, or a crash could lose both.
        const FileDescriptor folder(::open(newFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!folder || ::syncfs(folder.get()) != 0) {
            throwLastError("syncing the new library folder");
        }
    } catch (...) {
        for (const std::string& relativePath : moved) {
            removed(files_, joined(newFolder, relativePath));
        }
        throw;
    }
    return moved;
}

void StorageManager::clearOldLibrary(const fs::path& oldFolder, const std::vector<std::string>& moved) const {
    for (const std::string& relativePath : moved) {
        const fs::path file = joined(oldFolder, relativePath);
        if (!ownsLibrary(oldFolder) || !PathGuard::isInside(file, oldFolder)) {
            continue;
        }
        removed(files_, file);
        fs::path folder = file.parent_path();
        // An album's cover goes with its last track; a folder that cannot be listed loses its cover too.
        if (const auto names = folderNames(folder);
            !names || std::ranges::all_of(*names, isAttributeOrCover)) {
            removed(files_, folder / coverFile);
        }
        for (; PathGuard::isInside(folder, oldFolder); folder = folder.parent_path()) {
            const auto names = folderNames(folder);
            if (!names || !std::ranges::all_of(*names, isAttributeFile)) {
                break;
            }
            // Name by name rather than recursively: a file that appears meanwhile stops the pruning.
            removed(files_, folder / attributeFile);
            if (!removed(files_, folder)) {
                break;
            }
        }
    }
    std::error_code ignored;
    fs::remove_all(oldFolder / PathGuard::markerDirectory, ignored);
    if (const auto names = folderNames(oldFolder); names && std::ranges::all_of(*names, isAttributeFile)) {
        removed(files_, oldFolder / attributeFile);
        removed(files_, oldFolder);
    }
}

} // namespace lyrelle
