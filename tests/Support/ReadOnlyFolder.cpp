#include "Support/ReadOnlyFolder.hpp"

#include <cerrno>
#include <cstring>
#include <sys/mount.h>

namespace lyrelle::test {

ReadOnlyFolder::ReadOnlyFolder(std::filesystem::path folder) : folder_(std::move(folder)) {
    const auto failed = [&](const char* step) {
        failure_ = std::string("cannot ") + step + " " + folder_.string() + " (" + std::strerror(errno) +
                   "): this test needs a read-only folder and root, as CI runs it";
    };
    if (::mount(folder_.c_str(), folder_.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        failed("bind");
        return;
    }
    bound_ = true;
    // A bind mount takes its own flags only when remounted.
    if (::mount(nullptr, folder_.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
        failed("make read-only");
    }
}

ReadOnlyFolder::~ReadOnlyFolder() {
    if (bound_) {
        // Detached, so that a file still open in it cannot keep the mount behind.
        ::umount2(folder_.c_str(), MNT_DETACH);
    }
}

} // namespace lyrelle::test
