#pragma once

#include <filesystem>

namespace lyrelle {

// The file operations that moving the library folder, installing a download and removing one rely
// on. Tests put a fault-injecting one in its place to play a failed or short copy, or a crash at a
// given step.
//
// Threading: any call from any thread, concurrently; each blocks on the file system. Failures are
// thrown as std::system_error.
class FileOps {
public:
    virtual ~FileOps() = default;

    // Copies the bytes of the regular file `source` to a new file `target`, which must not exist, with
    // the source's permission bits. A failure may leave a partial target behind.
    virtual void copyFile(const std::filesystem::path& source, const std::filesystem::path& target) const = 0;
    // Deletes a file or an empty folder; nothing at `path` is no error.
    virtual void remove(const std::filesystem::path& path) const = 0;
    // Renames `source` to `target` in one step, replacing a file at `target`.
    virtual void rename(const std::filesystem::path& source, const std::filesystem::path& target) const = 0;

    // The running system's file operations (SystemFileOps).
    static const FileOps& system();
};

} // namespace lyrelle
