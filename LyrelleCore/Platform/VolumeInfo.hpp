#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace lyrelle {

// What the file system tells of the volume that holds a path. Tests put a fake in its place to play
// a full disk or a second volume.
//
// Threading: any call from any thread, concurrently; each may block on the file system.
class VolumeInfo {
public:
    virtual ~VolumeInfo() = default;

    // Bytes an ordinary user may still write on the volume holding `path`; none when `path` does not
    // exist or the file system cannot tell.
    virtual std::optional<std::int64_t> availableBytes(const std::filesystem::path& path) const = 0;
    // Equal for two paths exactly when they lie on one volume; none when `path` does not exist.
    virtual std::optional<std::uint64_t> volumeID(const std::filesystem::path& path) const = 0;
    // The volume's name as the user knows it; empty when `path` does not exist or no name is found.
    virtual std::string volumeName(const std::filesystem::path& path) const = 0;

    // The running system's volumes (SystemVolumeInfo).
    static const VolumeInfo& system();
};

} // namespace lyrelle
