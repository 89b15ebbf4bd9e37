/*
 * Answers questions about the volume behind a path by asking the system afresh at each call. Space
 * and identity take one system call each; the name is traced from the path to its mount, on to the
 * mounted device and then to a label link. A failed query gives an empty result.
 */
#include "Platform/SystemVolumeInfo.hpp"

#include "Platform/MountTable.hpp"

#include <fstream>
#include <iterator>
#include <limits>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <system_error>

namespace lyrelle {
namespace {

namespace fs = std::filesystem;

std::string fileText(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

// The label of the block device `source`, when udev lists one for it.
std::string labelOf(const std::string& source) {
    struct stat device;
    // A source that is no absolute path, such as tmpfs, has no device to look up.
    if (source.empty() || source.front() != '/' || ::stat(source.c_str(), &device) != 0 ||
        !S_ISBLK(device.st_mode)) {
        return {};
    }
    std::error_code error;
    for (fs::directory_iterator entry("/dev/disk/by-label", error), end; !error && entry != end;
         entry.increment(error)) {
        struct stat labelled;
        // stat follows the link, and comparing device numbers finds the match even when the mount
        // names the device by another path.
        if (::stat(entry->path().c_str(), &labelled) == 0 && S_ISBLK(labelled.st_mode) &&
            labelled.st_rdev == device.st_rdev) {
            return MountTable::decodeLabel(entry->path().filename().native());
        }
    }
    return {};
}

} // namespace

std::optional<std::int64_t> SystemVolumeInfo::availableBytes(const fs::path& path) const {
    struct statvfs volume;
    if (::statvfs(path.c_str(), &volume) != 0) {
        return std::nullopt;
    }
    std::int64_t bytes = 0;
    // 1000 blocks of 4096 bytes give 4096000; a product too large for the signed result becomes
    // its maximum.
    if (__builtin_mul_overflow(volume.f_bavail, volume.f_frsize, &bytes)) {
        return std::numeric_limits<std::int64_t>::max();
    }
    return bytes;
}

std::optional<std::uint64_t> SystemVolumeInfo::volumeID(const fs::path& path) const {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(info.st_dev);
}

std::string SystemVolumeInfo::volumeName(const fs::path& path) const {
    std::error_code error;
    // Links are resolved first, so that a link in /home to /mnt/music is matched to the mount
    // holding /mnt/music.
    const fs::path real = fs::canonical(path, error);
    if (error) {
        return {};
    }
    const auto mount = MountTable::holding(fileText("/proc/self/mountinfo"), real);
    if (!mount) {
        return {};
    }
    if (std::string label = labelOf(mount->source); !label.empty()) {
        return label;
    }
    return mount->point.filename().string();
}

const VolumeInfo& VolumeInfo::system() {
    static const SystemVolumeInfo volumes;
    return volumes;
}

} // namespace lyrelle
