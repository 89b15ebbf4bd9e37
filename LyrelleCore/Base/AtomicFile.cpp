/*
 * Replaces a file's content in one step by preparing the new content under a temporary name. The
 * bytes are written and synced there, the descriptor is closed, and only then does the rename put
 * them at the target path. A scope guard unlinks the temporary on any exception before the rename
 * succeeds.
 */
#include "Base/AtomicFile.hpp"

#include "Base/SystemError.hpp"
#include "Base/Uuid.hpp"

#include <cerrno>
#include <fcntl.h>

namespace lyrelle {
namespace {

// Deletes the temporary file unless the rename took it.
struct TemporaryFile {
    std::filesystem::path path;
    bool kept = false;

    ~TemporaryFile() {
        if (!kept) {
            ::unlink(path.c_str());
        }
    }
};

} // namespace

FileDescriptor createFile(const std::filesystem::path& path) {
    FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!file) {
        throwLastError("creating a file");
    }
    return file;
}

void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes, FileCreator create) {
    // The temporary sits in the target's own folder because rename cannot cross file systems; the
    // random part keeps concurrent writers of one path apart.
    TemporaryFile temporary{path.parent_path() /
                            ("." + path.filename().string() + "." + makeUuid() + ".tmp")};
    {
        const FileDescriptor file = create(temporary.path);
        while (!bytes.empty()) {
            const ssize_t written = ::write(file.get(), bytes.data(), bytes.size());
            if (written < 0) {
                if (errno == EINTR) {
                    continue;
                }
                throwLastError("writing a file");
            }
            // A write may take fewer bytes than asked, so the loop continues with what is left.
            bytes.remove_prefix(static_cast<std::size_t>(written));
        }
        if (::fsync(file.get()) != 0) {
            throwLastError("syncing a file");
        }
    }
    if (::rename(temporary.path.c_str(), path.c_str()) != 0) {
        throwLastError("replacing a file");
    }
    // The temporary name is gone after the rename, so the guard must not unlink it.
    temporary.kept = true;
    // Makes the rename itself durable; the content already is, so a failure here changes nothing.
    const FileDescriptor folder(::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder) {
        ::fsync(folder.get());
    }
}

} // namespace lyrelle
