/*
 * Forwards file operations to the system's `FileOps` with optional calls around them. An exception
 * from a call before a step prevents that step, and one from the step itself skips the call after
 * it.
 */
#include "Support/WatchedFileOps.hpp"

namespace lyrelle::test {

void WatchedFileOps::copyFile(const std::filesystem::path& source,
                              const std::filesystem::path& target) const {
    if (beforeCopy) {
        beforeCopy(target);
    }
    FileOps::system().copyFile(source, target);
}

void WatchedFileOps::remove(const std::filesystem::path& path) const {
    if (beforeRemove) {
        beforeRemove(path);
    }
    FileOps::system().remove(path);
    if (afterRemove) {
        afterRemove(path);
    }
}

void WatchedFileOps::rename(const std::filesystem::path& source, const std::filesystem::path& target) const {
    // Both rename calls receive the target, not the source.
    if (beforeRename) {
        beforeRename(target);
    }
    FileOps::system().rename(source, target);
    if (afterRename) {
        afterRename(target);
    }
}

} // namespace lyrelle::test
