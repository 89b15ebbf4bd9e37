/*
 * Copies, removes and renames files through the system's own calls and throws on the failures it
 * does not absorb. A copy opens both descriptors, then loops over copy_file_range; copyByReading
 * takes over on the same two descriptors when the first call is refused. Callers share one
 * constant instance through system().
 */
#include "Platform/SystemFileOps.hpp"

#include "Base/FileDescriptor.hpp"
#include "Base/SystemError.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

namespace lyrelle {
namespace {

// Whether copy_file_range refused the pair of files as such (another file system, an old kernel),
// so that a plain copy can do the work.
bool refusedPair(int error) {
    return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

void copyByReading(int source, int target) {
    std::vector<char> buffer(1 << 20);
    while (true) {
        const ssize_t got = ::read(source, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throwLastError("reading a file to copy");
        }
        if (got == 0) {
            return;
        }
        // write may take less than it was given: with 1000 bytes read and 600 written, the next
        // pass sends the 400 from offset 600.
        for (ssize_t done = 0; done < got;) {
            const ssize_t written =
                ::write(target, buffer.data() + done, static_cast<std::size_t>(got - done));
            if (written < 0) {
                if (errno == EINTR) {
                    continue;
                }
                throwLastError("writing a copy");
            }
            done += written;
        }
    }
}

} // namespace

void SystemFileOps::copyFile(const std::filesystem::path& source, const std::filesystem::path& target) const {
    const FileDescriptor input(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (!input) {
        throwLastError("opening a file to copy");
    }
    struct stat info;
    if (::fstat(input.get(), &info) != 0) {
        throwLastError("reading a file's attributes");
    }
    // O_EXCL: never writes through a link or into a file that someone else placed there.
    const FileDescriptor output(
        ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, info.st_mode & 07777));
    if (!output) {
        throwLastError("creating a copy");
    }
    bool first = true;
    while (true) {
        // Null offsets make the kernel advance both descriptors' own positions, so each call goes
        // on where the last ended. A 2.5 GiB file takes at least three calls of up to 1 GiB.
        const ssize_t copied = ::copy_file_range(input.get(), nullptr, output.get(), nullptr, 1 << 30, 0);
        if (copied > 0) {
            first = false;
            continue;
        }
        if (copied == 0) {
            return;
        }
        if (errno == EINTR) {
            continue;
        }
        // Only while nothing has been copied are both positions still 0, so that the plain loop
        // copies the whole file.
        if (first && refusedPair(errno)) {
            copyByReading(input.get(), output.get());
            return;
        }
        throwLastError("copying a file");
    }
}

void SystemFileOps::remove(const std::filesystem::path& path) const {
    // A path that is already gone counts as removed.
    if (std::remove(path.c_str()) != 0 && errno != ENOENT) {
        throwLastError("removing a file");
    }
}

void SystemFileOps::rename(const std::filesystem::path& source, const std::filesystem::path& target) const {
    // An existing target file is replaced; between two file systems this fails and throws, with no
    // fallback to a copy.
    if (std::rename(source.c_str(), target.c_str()) != 0) {
        throwLastError("renaming a file");
    }
}

const FileOps& FileOps::system() {
    static const SystemFileOps files;
    return files;
}

} // namespace lyrelle
