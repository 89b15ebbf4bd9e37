#pragma once

#include "Base/FileDescriptor.hpp"

#include <filesystem>
#include <optional>

namespace lyrelle {

// One process at a time per data folder: two instances on one folder would each push the same
// queued changes. An advisory lock on a file inside the folder, held while the object lives; the
// system lets it go when the process ends however it ends, so a crash leaves no stale lock.
class DataFolderLock {
public:
    static constexpr const char* fileName = ".instance.lock";

    // Takes the folder's lock, creating the folder when needed; none while another process holds it.
    // Throws std::system_error when the folder or its lock file cannot be made or opened.
    static std::optional<DataFolderLock> acquire(const std::filesystem::path& folder);

private:
    explicit DataFolderLock(FileDescriptor file) : file_(std::move(file)) {}

    FileDescriptor file_;
};

} // namespace lyrelle
