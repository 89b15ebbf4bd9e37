/*
 * Mounts a size-limited tmpfs on a folder and unmounts it on destruction. A failed mount does not
 * throw: it leaves a message in failure_, whose emptiness is the only record of success, so
 * callers check `isMounted` before they fill the folder.
 */
#include "Support/TmpfsMount.hpp"

#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <system_error>

namespace lyrelle::test {

TmpfsMount::TmpfsMount(std::filesystem::path folder, std::int64_t bytes) : folder_(std::move(folder)) {
    std::error_code error;
    std::filesystem::create_directories(folder_, error);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (::mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        failure_ = "cannot mount a tmpfs on " + folder_.string() + " (" + std::strerror(errno) +
                   "): this test fills a small volume and needs root, as CI runs it";
    }
}

TmpfsMount::~TmpfsMount() {
    if (isMounted()) {
        // Detached, so that a file still open somewhere cannot keep the mount behind.
        ::umount2(folder_.c_str(), MNT_DETACH);
    }
}

std::int64_t TmpfsMount::freeBytes() const {
    struct statvfs info {};
    if (::statvfs(folder_.c_str(), &info) != 0) {
        return -1;
    }
    // Blocks are counted in units of f_frsize: 256 of 4096 bytes make 1048576.
    return std::int64_t(info.f_bavail) * std::int64_t(info.f_frsize);
}

} // namespace lyrelle::test
