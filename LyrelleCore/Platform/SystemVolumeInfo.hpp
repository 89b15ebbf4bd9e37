#pragma once

#include "Platform/VolumeInfo.hpp"

namespace lyrelle {

// The volumes as Linux reports them: free space is statvfs's f_bavail × f_frsize (the room left to
// a user without the reserve of root, the nearest to "available for important usage"); the identity
// is stat's st_dev; the name is the file system's label, found through the mount that holds the path
// (/proc/self/mountinfo) and the device's link in /dev/disk/by-label, else the last component of that
// mount's point ("" for "/").
class SystemVolumeInfo final : public VolumeInfo {
public:
    std::optional<std::int64_t> availableBytes(const std::filesystem::path& path) const override;
    std::optional<std::uint64_t> volumeID(const std::filesystem::path& path) const override;
    std::string volumeName(const std::filesystem::path& path) const override;
};

} // namespace lyrelle
